#pragma once
// One QApplication for a whole test binary (offscreen: the shared test main
// sets QT_QPA_PLATFORM). Include this header in any test source that draws
// text or uses the screen; the environment registers itself once.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

class GuiTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "corvala-tests";
    static char* argv[] = {name, nullptr};
    // As the program does, for the web view of the Internet module.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    m_app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { m_app.reset(); }

 private:
  std::unique_ptr<QApplication> m_app;
};

inline ::testing::Environment* const kGuiTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);
