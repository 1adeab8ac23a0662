// SPDX-License-Identifier: MIT
#include "linekit/runtimealiases.h"

#include "linekit/aliaslink.h"

#include <QDir>
#include <QFile>
#include <system_error>

namespace linekit {

// Redirects XDG_RUNTIME_DIR to a temporary folder for the object's lifetime and places the alias
// links in its visor subfolder. The constructor saves the old value before replacing it, and the
// destructor puts it back.
RuntimeAliases::RuntimeAliases()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        previous_ = qgetenv("XDG_RUNTIME_DIR");
    // The variable changes only once both folders exist; a failure before that leaves the
    // environment as it was.
    valid_ = dir_.isValid() && QDir(dir_.path()).mkdir(QStringLiteral("visor"))
        && qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
}

RuntimeAliases::~RuntimeAliases()
{
    // An empty previous value is restored as empty, and only an unset one is unset again.
    if (previous_)
        qputenv("XDG_RUNTIME_DIR", *previous_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

QString RuntimeAliases::aliasPath(int number) const
{
    return dir_.path() + QStringLiteral("/visor/com") + QString::number(number);
}

bool RuntimeAliases::link(int number, const QString& target)
{
    try {
        const linekit::AliasResult result = linekit::linkAlias(aliasPath(number), target, linekit::AliasReplace::Any);
        if (result.outcome == linekit::AliasOutcome::Linked)
            return true;
        qWarning("%s is no symbolic link", qPrintable(aliasPath(number)));
    } catch (const std::system_error& error) {
        qWarning("%s", error.what());
    }
    return false;
}

}  // namespace linekit
