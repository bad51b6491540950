/*
 * Turns a code page 437 code into something a terminal can show: a UTF-8 glyph, a VT100
 * line-drawing letter or an ASCII look-alike. It also turns a Unicode character back into a code.
 * The forward lookups use just the low byte of their argument, so no value can index outside a
 * table. The way back searches the glyph table itself, so a glyph changed there changes both
 * directions.
 */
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

// The code is unsigned because the table holds values from 0x80 up: a signed char could not hold
// 0xC4. Several codes may share a letter (0xDA and 0xC9 both give 'l'), so the table cannot be
// read backwards.
struct LineDrawing {
    unsigned char code;
    char letter;       // the VT100 line-drawing character
};

// The glyphs the VT100 line-drawing set has, or has a near one for (a double line as a single).
static constexpr LineDrawing LINE_DRAWING[] = {
    // single lines
    { 0xC4, 'q' }, { 0xB3, 'x' }, { 0xDA, 'l' }, { 0xBF, 'k' }, { 0xC0, 'm' }, { 0xD9, 'j' },
    { 0xC3, 't' }, { 0xB4, 'u' }, { 0xC1, 'v' }, { 0xC2, 'w' }, { 0xC5, 'n' },
    // double lines, and single and double mixed
    { 0xCD, 'q' }, { 0xBA, 'x' }, { 0xC9, 'l' }, { 0xBB, 'k' }, { 0xC8, 'm' }, { 0xBC, 'j' },
    { 0xCC, 't' }, { 0xB9, 'u' }, { 0xCA, 'v' }, { 0xCB, 'w' }, { 0xCE, 'n' },
    { 0xD5, 'l' }, { 0xD6, 'l' }, { 0xB8, 'k' }, { 0xB7, 'k' }, { 0xD4, 'm' }, { 0xD3, 'm' },
    { 0xBE, 'j' }, { 0xBD, 'j' }, { 0xC6, 't' }, { 0xC7, 't' }, { 0xB5, 'u' }, { 0xB6, 'u' },
    { 0xCF, 'v' }, { 0xD0, 'v' }, { 0xD1, 'w' }, { 0xD2, 'w' }, { 0xD8, 'n' }, { 0xD7, 'n' },
    // shades and blocks
    { 0xB0, 'h' }, { 0xB1, 'a' }, { 0xB2, 'a' }, { 0xDB, '0' },
    // symbols
    { 0x04, '`' }, { 0xF8, 'f' }, { 0xF1, 'g' }, { 0xF3, 'y' }, { 0xF2, 'z' }, { 0xE3, '{' },
    { 0x9C, '}' }, { 0xFA, '~' }, { 0xF9, '~' }, { 0x18, '-' }, { 0x19, '.' }, { 0x1A, '+' },
    { 0x1B, ',' },
};

const char* cp437_utf8(int code) { return GLYPHS[code & 0xFF]; }

// A linear search for the low byte of code. 0 is the answer for a glyph without a row, such as
// 0xDC or a plain letter, and the caller must then show it some other way.
char cp437_line_drawing(int code) {
    for (const auto& row : LINE_DRAWING) {
        if (row.code == (code & 0xFF)) return row.letter;
    }
    return 0;
}

// The high four bits pick the string and the low four the character in it: 0x82 gives row 8,
// position 2, an 'e'.
char cp437_ascii(int code) { return ASCII_ROWS[(code >> 4) & 0x0F][code & 0x0F]; }

// Goes through the glyphs until one decodes to codepoint: U+2500 gives 0xC4.
int cp437_from_unicode(uint32_t codepoint) {
    // ASCII keeps its value, control characters included: 10 comes back as 10, not as the code of
    // a glyph.
    if (codepoint < 0x80) return int(codepoint);
    // Code 255 is drawn as an ordinary space in GLYPHS, so the search could not find it for a
    // no-break space.
    if (codepoint == 0xA0) return 255;
    for (int code = 1; code < 256; ++code) {
        // These glyphs are plain ASCII, answered above already. 0x7F is still searched, since its
        // glyph is the house and not an ASCII character.
        if (code >= 0x20 && code < 0x7F) continue;
        uint32_t glyph = 0;
        utf8_decode(GLYPHS[code], int(std::strlen(GLYPHS[code])), &glyph);
        if (glyph == codepoint) return code;
    }
    return -1;
}
