// The main window's controls as a test reaches them: by their object names, as a tester's tools
// would, never through the window's own members.
#pragma once

#include "platform/ui/BrowserView.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Splitter.h"
#include "support/NamedChild.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

namespace qev::test {

// clang-format off
inline QFrame* panel1(const QWidget& w) { return namedChild<QFrame>(w, "Panel1"); }
// The window is taken by const reference but the control comes back as a non-const pointer, so a
// test that holds a const window can still click and type.
inline QFrame* panel2(const QWidget& w) { return namedChild<QFrame>(w, "Panel2"); }
inline QFrame* panel3(const QWidget& w) { return namedChild<QFrame>(w, "Panel3"); }
inline QFrame* panel4(const QWidget& w) { return namedChild<QFrame>(w, "Panel4"); }
inline QLineEdit* eServer(const QWidget& w) { return namedChild<QLineEdit>(w, "eServer"); }
// The string alone ties a helper to its control. Two helpers of the same type with their strings
// swapped would still compile, so a renamed control needs its string changed here too.
inline QPushButton* btnOpenSchema(const QWidget& w) { return namedChild<QPushButton>(w, "btnOpenSchema"); }
inline QPushButton* btnRequest(const QWidget& w) { return namedChild<QPushButton>(w, "btnRequest"); }
inline QCheckBox* cbCopyRequest(const QWidget& w) { return namedChild<QCheckBox>(w, "cbCopyRequest"); }
inline QCheckBox* cbUTF8enc(const QWidget& w) { return namedChild<QCheckBox>(w, "cbUTF8enc"); }
inline QCheckBox* cbSSL(const QWidget& w) { return namedChild<QCheckBox>(w, "cbSSL"); }
// The object name starts with a capital while the function does not; the same holds for TabSheet1,
// TabSheet2, MemoResponse and MemoRequest below.
inline QStatusBar* statusBar1(const QWidget& w) { return namedChild<QStatusBar>(w, "StatusBar1"); }
inline ui::Splitter* spMain(const QWidget& w) { return namedChild<ui::Splitter>(w, "spMain"); }
inline ui::PageControl* pcRequest(const QWidget& w) { return namedChild<ui::PageControl>(w, "pcRequest"); }
// Pages are asked for as plain QWidget, so a test can use only what QWidget offers on them; the
// controls on a page have helpers of their own.
inline QWidget* tsCustom(const QWidget& w) { return namedChild<QWidget>(w, "tsCustom"); }
inline ui::Memo* mCustom(const QWidget& w) { return namedChild<ui::Memo>(w, "mCustom"); }
inline QPushButton* btnOpenRequest(const QWidget& w) { return namedChild<QPushButton>(w, "btnOpenRequest"); }
inline QPushButton* btnSave(const QWidget& w) { return namedChild<QPushButton>(w, "btnSave"); }
inline ui::PageControl* pcResponse(const QWidget& w) { return namedChild<ui::PageControl>(w, "pcResponse"); }
inline QWidget* tsXML(const QWidget& w) { return namedChild<QWidget>(w, "tsXML"); }
inline ui::BrowserView* wbXML(const QWidget& w) { return namedChild<ui::BrowserView>(w, "wbXML"); }
inline QWidget* tsHTML(const QWidget& w) { return namedChild<QWidget>(w, "tsHTML"); }
inline ui::BrowserView* wbHTML(const QWidget& w) { return namedChild<ui::BrowserView>(w, "wbHTML"); }
inline QWidget* tabSheet1(const QWidget& w) { return namedChild<QWidget>(w, "TabSheet1"); }
inline ui::LargeTextView* memoResponse(const QWidget& w) { return namedChild<ui::LargeTextView>(w, "MemoResponse"); }
inline QWidget* tabSheet2(const QWidget& w) { return namedChild<QWidget>(w, "TabSheet2"); }
inline ui::LargeTextView* memoRequest(const QWidget& w) { return namedChild<ui::LargeTextView>(w, "MemoRequest"); }
// A QToolButton, unlike the other buttons here, which are QPushButton; the template argument has
// to follow the control's real class.
inline QToolButton* btnCancel(const QWidget& w) { return namedChild<QToolButton>(w, "btnCancel"); }
// The one helper whose name does not follow its object name: callStatus looks for "lblCall".
inline QLabel* callStatus(const QWidget& w) { return namedChild<QLabel>(w, "lblCall"); }
// clang-format on

} // namespace qev::test
