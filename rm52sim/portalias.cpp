// SPDX-License-Identifier: MIT
#include "rm52sim/portalias.h"

#include "linekit/aliaslink.h"
#include "serial/aliasfolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace rm52sim {

namespace {

// Makes folder and any missing folder above it, each for the user alone
// (mode 0700), so that the console trusts the aliases in it.
void makeOwnFolder(const QString& folder)
{
    // An existing folder ends the recursion and keeps the mode it has; 0700 is given only to
    // folders made here.
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).path();
    // Parents come first, because mkdir makes one level only. The root is its own parent, which
    // stops the climb there.
    if (parent != folder)
        makeOwnFolder(parent);
    // EEXIST is accepted because another process may have made the folder since the check above.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) < 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(),
                                QStringLiteral("cannot create %1").arg(folder).toStdString());
}

// The target of a symbolic link; empty when path is no symbolic link.
QString linkTarget(const QString& path)
{
    return QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QString();
}

}  // namespace

// When this constructor throws, the destructor does not run, so an alias that was refused here
// stays as it was found.
PortAlias::PortAlias(int port, const QString& device) : path_(serial::aliasPath(port)), device_(device)
{
    const QString directory = QFileInfo(path_).path();
    makeOwnFolder(directory);
    // Asked only after the folder has been made, so that a first run has something to check.
    const QString problem = serial::aliasDirectoryProblem();
    if (!problem.isEmpty()) {
        throw std::runtime_error(QStringLiteral("the console ignores the aliases in %1: %2; "
                                                "remove that folder or make it yours alone (chmod 700)")
                                     .arg(directory, problem)
                                     .toStdString());
    }
    const linekit::AliasResult result = linekit::linkAlias(path_, device, linekit::AliasReplace::Stale);
    switch (result.outcome) {
    case linekit::AliasOutcome::Linked:
        // Kept so that main() can tell the user which target was replaced.
        replacedTarget_ = result.previous;
        return;
    case linekit::AliasOutcome::NotALink:
        throw std::runtime_error(QStringLiteral("%1 exists and is not a port alias; remove it or choose another --port")
                                     .arg(path_)
                                     .toStdString());
    case linekit::AliasOutcome::InUse:
        throw std::runtime_error(QStringLiteral("port %1 is in use: %2 points to %3, which is open (another rm52sim?); "
                                                "stop that one or choose another --port")
                                     .arg(port)
                                     .arg(path_, result.previous)
                                     .toStdString());
    }
}

PortAlias::~PortAlias()
{
    // Reads the link again, since another process may have replaced it during the run. A path that
    // is gone or no longer a link gives an empty target, which does not match the device either.
    if (linkTarget(path_) != device_)
        return;  // someone else's alias by now: not ours to remove
    if (::unlink(QFile::encodeName(path_).constData()) < 0)
        std::fprintf(stderr, "rm52sim: cannot remove the alias %s: %s\n", qPrintable(path_), std::strerror(errno));
}

}  // namespace rm52sim
