// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace linekit {

// A temporary runtime folder that XDG_RUNTIME_DIR points at while it lives
// (the previous value comes back afterwards), with the port aliases
// visor/com<N> in it, for a test or a benchmark that publishes its own lines.
class RuntimeAliases {
public:
    RuntimeAliases();
    ~RuntimeAliases();
    RuntimeAliases(const RuntimeAliases&) = delete;
    RuntimeAliases& operator=(const RuntimeAliases&) = delete;

    bool isValid() const { return valid_; }
    QString aliasPath(int number) const;
    // Makes com<number> a symbolic link to target, in place of any earlier
    // alias; false, with a warning, when that cannot be done.
    bool link(int number, const QString& target);

private:
    QTemporaryDir dir_;
    bool valid_ = false;
    std::optional<QByteArray> previous_;
};

}  // namespace linekit
