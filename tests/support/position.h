#pragma once
// A cell's place on the screen, so that a test says which cell it expects the cursor on.
#include <ostream>

struct Pos {
    int row;
    int col;
    bool operator==(const Pos&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pos& p) {
    return out << "row " << p.row << ", column " << p.col;
}
