// GoogleTest main for the engine tests: a QCoreApplication (the run yields
// to its event queue) and an English locale, so that the reports' group
// and decimal separators are the ones the tests spell out.
#include <QCoreApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
