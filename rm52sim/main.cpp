// SPDX-License-Identifier: MIT
// rm52sim: a model of the RM 52 terminal on a pseudo-terminal published as
// one of the console's serial ports.

#include "linekit/pseudoterminal.h"
#include "rm52sim/options.h"
#include "rm52sim/portalias.h"
#include "rm52sim/simulator.h"
#include "rm52sim/terminal.h"
#include "rm52sim/view.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace rm52sim;

int main(int argc, char* argv[])
{
    try {
        // Before Qt starts any thread, so that every thread blocks them too.
        const QuitSignals quitSignals;
        // A console that has gone away shows up as a write error, not a kill.
        std::signal(SIGPIPE, SIG_IGN);

        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("rm52sim"));

        SimOptions options;
        try {
            options = parseOptions(QCoreApplication::arguments());
        } catch (const UsageError& error) {
            std::fprintf(stderr, "rm52sim: %s\nTry 'rm52sim --help'.\n", error.what());
            return 2;
        }
        if (options.help) {
            std::fputs(qPrintable(helpText()), stdout);
            return 0;
        }

        const bool interactive = !options.print && ::isatty(STDOUT_FILENO);
        const bool keys = interactive && ::isatty(STDIN_FILENO);

        Terminal terminal(options.terminal);
        const linekit::PseudoTerminal line;
        if (!line.isOpen())
            throw std::runtime_error(line.error().toStdString());
        const PortAlias alias(options.port, line.devicePath());
        if (!alias.replacedTarget().isEmpty()) {
            std::fprintf(stderr, "rm52sim: replaced the stale alias %s (it pointed to %s, now gone)\n",
                         qPrintable(alias.path()), qPrintable(alias.replacedTarget()));
        }

        std::unique_ptr<View> view;
        if (interactive)
            view = std::make_unique<ScreenView>(terminal, options.port);
        else
            view = std::make_unique<PrintView>(options.port);
        std::optional<RawKeyboard> keyboard;
        if (keys)
            keyboard.emplace();

        Simulator simulator(options, alias, line, terminal, *view, quitSignals, keys);
        return simulator.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rm52sim: %s\n", error.what());
        return 1;
    }
}
