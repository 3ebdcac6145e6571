// What only a whole process shows: its directory through symlinks, and how it ends.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/test_support.h"

namespace thump {
namespace {

struct ProbeRun {
  int status = -1;
  QProcess::ExitStatus how = QProcess::CrashExit;
  std::string out;
  std::string err;
};

ProbeRun Probe(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  ProbeRun run;
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    run.err = "timed out";
    return run;
  }
  run.status = process.exitCode();
  run.how = process.exitStatus();
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

const QString kProbe = QStringLiteral(THUMPALOO_PROBE);

// Started through a symlink, and through a symlink to that symlink, AppDir is the real binary's directory.
TEST(Process, AppDirResolvesSymlinks) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("other"));
  const QString link = dir.filePath("bin/thumpaloo");
  const QString linkToLink = dir.filePath("other/game");
  ASSERT_TRUE(QFile::link(kProbe, link));
  ASSERT_TRUE(QFile::link(link, linkToLink));
  const std::string real = QFileInfo(kProbe).canonicalPath().toStdString() + "\n";
  for (const QString& program : {kProbe, link, linkToLink}) {
    SCOPED_TRACE(program.toStdString());
    const ProbeRun run = Probe(program, {"appdir"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, real);
  }
}

// An error escaping a handler shows the report naming the file and the cause, and the process exits with 1.
TEST(Process, UnhandledErrorReportsAndExitsNonZero) {
  const ProbeRun run = Probe(kProbe, {"guard"});
  EXPECT_EQ(run.how, QProcess::NormalExit);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("box: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no-such-picture.bmp"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("no-such-picture.bmp"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("file not found"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("after the guard"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("static destructor"), std::string::npos) << run.out;
}

// EndProgram exits with 0 at once: output flushed, no close handler, no atexit or static destructor, nothing after it.
TEST(Process, EndProgramExitsAtOnceWithStatusZero) {
  QTemporaryDir dir;
  const QString wave = dir.filePath("dog1.wav");
  ASSERT_TRUE(testing_support::WriteFile(wave, testing_support::Wave(44100 * 5, 1000)));
  for (const QStringList& args : {QStringList{"end"}, QStringList{"end", wave}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const ProbeRun run = Probe(kProbe, args);
    EXPECT_EQ(run.how, QProcess::NormalExit);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "before the end, said twice");
  }
}

}  // namespace
}  // namespace thump
