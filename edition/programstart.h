// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QString>
#include <memory>

namespace edition {

// Exit status of a program that ends before its window: too few file
// descriptors, or no window system to show the window on.
inline constexpr int kStartFailureStatus = 1;

// Makes the program's application, named name (it titles the message
// boxes), after making room for the descriptors the program needs
// (descriptorlimit.h). When that room cannot be made, or the window system
// cannot be reached (no DISPLAY, a display no server answers, a
// WAYLAND_DISPLAY without a compositor), the program ends there with one
// line on standard error, "<name>: <why>", and kStartFailureStatus: no
// abort, no core. argc and argv live as long as the application.
std::unique_ptr<QApplication> startProgram(int& argc, char** argv, const QString& name);

}  // namespace edition
