// SPDX-License-Identifier: MIT
// The work of one repaint cycle of an edition's real window, counted in
// instructions by callgrind, so that a change can be weighed on a machine
// whose timings swing from one run to the next. A cycle is a number of
// chunks written to the far end of the window's port and handled one by
// one, then the window's paced repaint; only the cycles after a warm-up
// are counted, those that countedCycles runs.
//
//   valgrind --tool=callgrind --toggle-collect='countedCycles*' repaint_cycle <visor1|visor> <bytes a chunk> <chunks a
//   cycle> <cycles>
//
// bench/repaint_cycle.sh runs the four cases under an Xvfb of its own and
// prints instructions a cycle.

#include "bench/benchsupport.h"
#include "bench/editionwindow.h"
#include "linekit/runtimealiases.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/guisupport/shown.h"
#include "tests/support/processcpu.h"
#include "widgets/logview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr int kPort = 1;
constexpr int kWarmUpCycles = 20;

}  // namespace

// Callgrind counts the instructions of this call alone, so it stays one.
[[gnu::noinline]] void countedCycles(int cycles, const std::function<void()>& cycle)
{
    for (int i = 0; i < cycles; ++i)
        cycle();
}

int main(int argc, char* argv[])
{
    if (argc != 5 || (qstrcmp(argv[1], "visor1") != 0 && qstrcmp(argv[1], "visor") != 0))
        bench::fail("usage: repaint_cycle <visor1|visor> <bytes a chunk> <chunks a cycle> <cycles>");
    const int perChunk = std::clamp(std::atoi(argv[2]), 1, serial::MSComm::kReceiveBufferSize);
    const int chunks = std::max(1, std::atoi(argv[3]));
    const int cycles = std::max(1, std::atoi(argv[4]));
    QApplication application(argc, argv);
    linekit::RuntimeAliases aliases;
    bench::Line line;
    if (!aliases.isValid() || !aliases.link(kPort, line.devicePath()))
        bench::fail("no alias for the port");
    const std::unique_ptr<QWidget> window =
        bench::openEdition(qstrcmp(argv[1], "visor1") == 0 ? bench::EditionKind::Visor1 : bench::EditionKind::Visor,
                           kPort);
    const widgets::LogView* textLog = findControl<widgets::LogView>(*window, "Text2");
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    int notifications = 0;
    QObject::connect(findControl<serial::MSComm>(*window, "MSComm1"), &serial::MSComm::OnComm,
                     [&notifications] { ++notifications; });
    qint64 sent = 0;
    const std::function<void()> cycle = [&] {
        for (int c = 0; c < chunks; ++c) {
            QByteArray chunk(perChunk, Qt::Uninitialized);
            for (int i = 0; i < perChunk; ++i)
                chunk[i] = bench::streamByte(sent + i);
            sent += perChunk;
            const int before = notifications;
            bench::writeAll(line.farEnd(), chunk.constData(), chunk.size());
            // The window's handler has run when the signal's later receiver has.
            while (notifications == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        while (!showsAll(*textLog))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < kWarmUpCycles; ++i)
        cycle();
    const double cpu = threadCpuSeconds();
    countedCycles(cycles, cycle);
    std::printf("%s, %d chunks of %d bytes a repaint: %d cycles, %.0f us of the window thread a cycle\n", argv[1],
                chunks, perChunk, cycles, 1e6 * (threadCpuSeconds() - cpu) / cycles);
    return 0;
}
