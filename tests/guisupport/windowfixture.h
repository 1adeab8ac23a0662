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
    bool MakeAliases()
    {
        aliases_ = std::make_unique<RuntimeAliases>();
        return aliases_->isValid();
    }

    // For init, the line and the window at once: an empty string, or what failed.
    QString OpenWindow(int port, Wait wait, int patienceMs)
    {
        const QString failure = OpenLine(port);
        return failure.isEmpty() ? ShowWindow(wait, patienceMs) : failure;
    }

    // The two halves of OpenWindow, for a test that reaches the device end
    // before the window takes it.
    QString OpenLine(int port) { return OpenLine(port, line_); }
    QString ShowWindow(Wait wait, int patienceMs)
    {
        if (!window_)
            MakeWindow();
        window_->show();
        const bool shown = wait == Wait::Active ? QTest::qWaitForWindowActive(window_.get(), patienceMs)
                                                : QTest::qWaitForWindowExposed(window_.get(), patienceMs);
        return shown ? QString() : QStringLiteral("the window did not show");
    }

    // A further port's pseudo-terminal, held in line, for a window that uses
    // more than one port.
    QString OpenLine(int port, std::unique_ptr<PseudoTerminal>& line)
    {
        modemLines_.erase(port);
        line = std::make_unique<PseudoTerminal>();
        if (!line->isOpen())
            return line->error();
        if (!aliases_->link(port, line->devicePath()))
            return QStringLiteral("no alias for port %1").arg(port);
        auto modem = std::make_unique<ModemLines>(line->devicePath());
        if (!modem->error().isEmpty())
            return modem->error();
        modemLines_[port] = std::move(modem);
        return {};
    }
    // The modem lines of the line OpenLine made for port; they answer only
    // with the modem-line library preloaded (ModemLines::preloaded).
    ModemLines& Modem(int port) const
    {
        const auto found = modemLines_.find(port);
        if (found == modemLines_.end())
            qFatal("no line open for port %d", port);
        return *found->second;
    }
    // The window made but not shown, for a test of what it does before or
    // when it is first shown; ShowWindow shows it. A fixture on QWidget makes
    // the edition it is given.
    template <typename Made = Window>
    void MakeWindow()
    {
        window_ = std::make_unique<Made>();
    }

    // For cleanup: the window goes before its lines.
    void CloseWindow()
    {
        window_.reset();
        modemLines_.clear();
        line_.reset();
    }

    template <typename Control = QWidget>
    Control* Find(const char* name) const
    {
        if (!window_)
            qFatal("no window open to find %s in", name);
        return FindControl<Control>(*window_, name, lookup_);
    }
    MSComm& Comm() const { return *Find<MSComm>("MSComm1"); }
    void Press(const char* name) const { QTest::mouseClick(Find<QPushButton>(name), Qt::LeftButton); }
    // visor1's start screen: types the port number and starts.
    void Start(const QString& number) const
    {
        Find<QLineEdit>("Text5")->setText(number);
        Press("CMDInicializar");
    }

    // Where Find looks: a window whose controls are all its own children
    // narrows it to those.
    Qt::FindChildOptions lookup_ = Qt::FindChildrenRecursively;
    std::unique_ptr<RuntimeAliases> aliases_;
    std::unique_ptr<PseudoTerminal> line_;
    std::map<int, std::unique_ptr<ModemLines>> modemLines_;
    std::unique_ptr<Window> window_;
};
