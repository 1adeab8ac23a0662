// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QWidget;

// A field that changes with every arrival: made on a window, ours or the
// plain Qt control it stands for, and changed at each step.
struct StreamedField {
    std::function<QWidget*(QWidget* window, bool ours)> make;
    std::function<void(QWidget* field, int step)> change;
};

// Ours looks as the plain control does, repaint after repaint: each on a
// window of its own, both changed step by step and their screens compared
// after each step. With alone, nothing beneath ours is painted meanwhile.
void compareStreamedRepaints(const StreamedField& field, bool alone);
