// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/modemlines.h"
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>

// What a window test starts from: the port aliases for the whole test
// program, and for each test a fresh pseudo-terminal with modem lines under a
// port's alias (one a port for a window of two) with an edition's window
// shown on top; controls found and pressed by name.
template <typename Window>
class WindowFixture {
protected:
    enum class Wait { Exposed, Active };

    // For initTestCase.
    bool makeAliases()
    {
        aliases_ = std::make_unique<linekit::RuntimeAliases>();
        return aliases_->isValid();
    }

    // For init, the line and the window at once: an empty string, or what failed.
    QString openWindow(int port, Wait wait, int patienceMs)
    {
        const QString failure = openLine(port);
        return failure.isEmpty() ? showWindow(wait, patienceMs) : failure;
    }

    // The two halves of openWindow, for a test that reaches the device end
    // before the window takes it.
    QString openLine(int port) { return openLine(port, line_); }
    QString showWindow(Wait wait, int patienceMs)
    {
        if (!window_)
            makeWindow();
        window_->show();
        const bool shown = wait == Wait::Active ? QTest::qWaitForWindowActive(window_.get(), patienceMs)
                                                : QTest::qWaitForWindowExposed(window_.get(), patienceMs);
        return shown ? QString() : QStringLiteral("the window did not show");
    }

    // A further port's pseudo-terminal, held in line, for a window that uses
    // more than one port.
    QString openLine(int port, std::unique_ptr<linekit::PseudoTerminal>& line)
    {
        modemLines_.erase(port);
        line = std::make_unique<linekit::PseudoTerminal>();
        if (!line->isOpen())
            return line->error();
        if (!aliases_->link(port, line->devicePath()))
            return QStringLiteral("no alias for port %1").arg(port);
        auto modem = std::make_unique<linekit::PtyModemLines>(line->devicePath());
        if (!modem->error().isEmpty())
            return modem->error();
        modemLines_[port] = std::move(modem);
        return {};
    }
    // The modem lines of the line openLine made for port; they answer only
    // with the modem-line library preloaded (PtyModemLines::preloaded).
    linekit::PtyModemLines& modem(int port) const
    {
        const auto found = modemLines_.find(port);
        if (found == modemLines_.end())
            qFatal("no line open for port %d", port);
        return *found->second;
    }
    // The window made but not shown, for a test of what it does before or
    // when it is first shown; showWindow shows it. A fixture on QWidget makes
    // the edition it is given.
    template <typename Made = Window>
    void makeWindow()
    {
        window_ = std::make_unique<Made>();
    }

    // For cleanup: the window goes before its lines.
    void closeWindow()
    {
        window_.reset();
        modemLines_.clear();
        line_.reset();
    }

    template <typename Control = QWidget>
    Control* find(const char* name) const
    {
        if (!window_)
            qFatal("no window open to find %s in", name);
        return findControl<Control>(*window_, name, lookup_);
    }
    serial::MSComm& comm() const { return *find<serial::MSComm>("MSComm1"); }
    void press(const char* name) const { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    // visor1's start screen: types the port number and starts.
    void start(const QString& number) const
    {
        find<QLineEdit>("Text5")->setText(number);
        press("CMDInicializar");
    }

    // Where Find looks: a window whose controls are all its own children
    // narrows it to those.
    Qt::FindChildOptions lookup_ = Qt::FindChildrenRecursively;
    std::unique_ptr<linekit::RuntimeAliases> aliases_;
    std::unique_ptr<linekit::PseudoTerminal> line_;
    std::map<int, std::unique_ptr<linekit::PtyModemLines>> modemLines_;
    std::unique_ptr<Window> window_;
};
