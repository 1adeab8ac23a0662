// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QTestData;

// The styles the repaint comparisons run under: Fusion, the Linux editions'
// style, and Windows, the one of Qt's Windows styles there is on Linux (the
// Windows zip's own, "windowsvista", exists only on Windows).
inline constexpr const char* kStyles[] = {"Fusion", "Windows"};

// A data row named "<style>: <name>", its first column the style.
QTestData& styleRow(const char* style, const char* name);

// The application's style while it lives; the style before comes back after.
class StyleScope {
public:
    explicit StyleScope(const QString& style);
    ~StyleScope();
    StyleScope(const StyleScope&) = delete;
    StyleScope& operator=(const StyleScope&) = delete;

private:
    QString before_;
};
