// SPDX-License-Identifier: MIT
#include "tests/support/selfchild.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Runs the test's own executable again, with an environment variable naming the part to play. The
// parent sets it in startAsChild(), directly or through runAsChild(), which also waits and sorts
// the outcome; the child reads it back through childPart().
constexpr char kPartVariable[] = "VISOR_TEST_CHILD_PART";

}  // namespace

std::optional<QString> childPart()
{
    // Tests for presence, so an empty part still marks a child.
    if (!qEnvironmentVariableIsSet(kPartVariable))
        return std::nullopt;
    return qEnvironmentVariable(kPartVariable);
}

void startAsChild(QProcess& child, const QString& part, const QList<std::pair<QString, QString>>& environment)
{
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QString::fromLatin1(kPartVariable), part);
    // Inserted last, so the caller's values win over inherited ones of the same name.
    for (const auto& [name, value] : environment)
        childEnvironment.insert(name, value);
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
}

ChildOutcome runAsChild(const QString& part, const QList<std::pair<QString, QString>>& environment, int patienceMs)
{
    QProcess child;
    startAsChild(child, part, environment);

    ChildOutcome outcome;
    // Also false when the child could not be started; errorString() tells which. A child still
    // running is killed when the QProcess is destroyed on return.
    if (!child.waitForFinished(patienceMs))
        outcome.failure = QStringLiteral("did not end in time: ") + child.errorString();
    else if (child.exitStatus() != QProcess::NormalExit)
        outcome.failure = QStringLiteral("crashed: ") + child.errorString();
    else if (child.exitCode() != 0)
        outcome.failure = QStringLiteral("exit code %1").arg(child.exitCode());
    else
        outcome.ended = true;
    // Read whatever the outcome, so a failed child's output is there for the message.
    outcome.output = child.readAllStandardOutput();
    return outcome;
}
