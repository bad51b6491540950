#include "platform/cp437.h"

#include <cstring>

#include "platform/utf8.h"

// The glyphs, 16 to a row; code 0 and 255 show as blanks.
static constexpr const char* GLYPHS[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

// ASCII look-alikes, one row of the code page to a string.
static constexpr const char* ASCII_ROWS[16] = {
    " oO*****o.o.o!!*",   // 00-0F
    "><|!PS_|^v><L-^v",   // 10-1F
    " !\"#$%&'()*+,-./",  // 20-2F
    "0123456789:;<=>?",   // 30-3F
    "@ABCDEFGHIJKLMNO",   // 40-4F
    "PQRSTUVWXYZ[\\]^_",  // 50-5F
    "`abcdefghijklmno",   // 60-6F
    "pqrstuvwxyz{|}~^",   // 70-7F
    "CueaaaaceeeiiiAA",   // 80-8F
    "EaAooouuyOUcLYPf",   // 90-9F
    "aiounNao?--24!<>",   // A0-AF
    "###||||++||+++++",   // B0-BF
    "++++-+++++==+=+=",   // C0-CF
    "+++++++++++#####",   // D0-DF
    "aBgpSsutPTOd8pen",   // E0-EF
    "=+><()/~o..vn2# ",   // F0-FF
};

const char* cp437_utf8(int code) { return GLYPHS[code & 0xFF]; }

char cp437_ascii(int code) { return ASCII_ROWS[(code >> 4) & 0x0F][code & 0x0F]; }

int cp437_from_unicode(uint32_t codepoint) {
    if (codepoint < 0x80) return int(codepoint);
    if (codepoint == 0xA0) return 255;
    for (int code = 1; code < 256; ++code) {
        if (code >= 0x20 && code < 0x7F) continue;
        uint32_t glyph = 0;
        utf8_decode(GLYPHS[code], int(std::strlen(GLYPHS[code])), &glyph);
        if (glyph == codepoint) return code;
    }
    return -1;
}
