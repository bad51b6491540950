# What make install puts under the prefix, and make package into a .deb that follows Debian
# policy: the documentation in share/doc/qv, the manual pages compressed with gzip -9n (no
# name or time in the header, so that a build gives the same bytes again), the programs
# without the .comment section that only names the compilers.
set(QV_MAINTAINER "QV authors <qv@example.org>" CACHE STRING
    "the Maintainer of the .deb, as Debian wants it: a name and a mail address")

set(QV_PACKAGED_DIR ${CMAKE_BINARY_DIR}/packaged)

# The licence's text as the machine-readable copyright file holds it: each line indented by
# one blank, an empty line as a lone dot.
file(READ ${QV_ROOT}/LICENSE QV_LICENSE)
string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n\n" "" QV_LICENSE_TEXT "${QV_LICENSE}")
string(REGEX REPLACE "\n+$" "" QV_LICENSE_TEXT "${QV_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" QV_LICENSE_TEXT "${QV_LICENSE_TEXT}")
string(REPLACE "\n" "\n " QV_LICENSE_TEXT " ${QV_LICENSE_TEXT}")
configure_file(${QV_ROOT}/packaging/copyright.in ${QV_PACKAGED_DIR}/copyright @ONLY)
configure_file(${QV_ROOT}/packaging/changelog.in ${QV_PACKAGED_DIR}/changelog @ONLY)

set(QV_GZIPPED)
foreach(source man/qvmenu.1 man/qv.exe.1 ${QV_PACKAGED_DIR}/changelog)
  get_filename_component(name ${source} NAME)
  set(gzipped ${QV_PACKAGED_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
                     COMMAND gzip -9n -c ${source} > ${gzipped}
                     DEPENDS ${source} WORKING_DIRECTORY ${QV_ROOT} VERBATIM)
  list(APPEND QV_GZIPPED ${gzipped})
endforeach()
add_custom_target(qv_gzipped ALL DEPENDS ${QV_GZIPPED})

install(TARGETS qvmenu RUNTIME DESTINATION bin)
install(FILES data/qv.hlp DESTINATION share/qv)
install(FILES ${QV_PACKAGED_DIR}/qvmenu.1.gz ${QV_PACKAGED_DIR}/qv.exe.1.gz
        DESTINATION share/man/man1)
install(FILES tools/qv.exe.bash-completion DESTINATION share/bash-completion/completions
        RENAME qv.exe)
install(FILES tools/qv.exe.fish DESTINATION share/fish/vendor_completions.d)
# zsh reads vendor-completions under /usr (Debian's zsh, and so the package), site-functions
# elsewhere; the prefix is known only as the install runs.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(qv_zsh_dir vendor-completions)
  else()
    set(qv_zsh_dir site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/zsh/\${qv_zsh_dir}\" TYPE FILE
       RENAME _qv.exe FILES \"${QV_ROOT}/tools/qv.exe.zsh-completion\")
")
install(FILES ${QV_PACKAGED_DIR}/copyright ${QV_PACKAGED_DIR}/changelog.gz
        DESTINATION share/doc/qv)
# After the programs are installed (and stripped, where asked).
install(CODE "
  foreach(program qvmenu qv.exe)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qv)
set(CPACK_PACKAGE_CONTACT "${QV_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen keyboard menu for ten file functions")
file(READ ${QV_ROOT}/packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The runtime dependencies are read from the packaged programs themselves (dpkg-shlibdeps):
# each program needs the shared libraries it is linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
