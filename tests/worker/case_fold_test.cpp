#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "worker/case_fold.h"

TEST(CaseFold, SimpleFoldingOneCharacterToOne) {
    struct Case {
        uint32_t code, folded;
    };
    const Case cases[] = {
        { 'A', 'a' },           { 'z', 'z' },       { '1', '1' },
        { 0x00C9, 0x00E9 },     // É
        { 0x00DF, 0x00DF },     // ß stays: "ss" is the full folding
        { 0x1E9E, 0x00DF },     // capital sharp s
        { 0x212A, 'k' },        // Kelvin sign, three bytes to one
        { 0x017F, 's' },        // long s
        { 0x03A3, 0x03C3 },     // Σ
        { 0x03C2, 0x03C3 },     // final ς
        { 0x041F, 0x043F },     // П
        { 0x1C80, 0x0432 },     // rounded ve
        { 0x0130, 0x0130 },     // İ folds only by the Turkic or the full rule
        { 0x023A, 0x2C65 },     // two bytes to three
        { 0x10400, 0x10428 },   // Deseret, four bytes
        { 0x10FFFF, 0x10FFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(case_fold(c.code), c.folded);
    }
    EXPECT_EQ(case_fold_class('k'), (std::vector<uint32_t>{ 'K', 'k', 0x212A }));
    EXPECT_EQ(case_fold_class(0x03C2), (std::vector<uint32_t>{ 0x03A3, 0x03C2, 0x03C3 }));
    EXPECT_EQ(case_fold_class(0x00DF), (std::vector<uint32_t>{ 0x00DF, 0x1E9E }));
}

// The table kept in the tree says what the Unicode data says, where the data is installed.
TEST(CaseFold, TheTableIsCaseFoldingTxt) {
    std::ifstream data("/usr/share/unicode/CaseFolding.txt");
    if (!data) GTEST_SKIP() << "no /usr/share/unicode/CaseFolding.txt (package unicode-data)";
    std::map<uint32_t, uint32_t> folds;
    for (std::string line; std::getline(data, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string code, status, mapping;
        std::getline(fields, code, ';');
        std::getline(fields, status, ';');
        std::getline(fields, mapping, ';');
        if (status == " C" || status == " S") folds[uint32_t(std::stoul(code, nullptr, 16))] = uint32_t(std::stoul(mapping, nullptr, 16));
    }
    ASSERT_GT(folds.size(), 1000u);
    for (uint32_t code = 0; code <= 0x10FFFF; code++) {
        auto fold = folds.find(code);
        ASSERT_EQ(case_fold(code), fold == folds.end() ? code : fold->second) << std::hex << code;
    }
}
