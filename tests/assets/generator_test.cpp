// The generator writes the same bytes on every run, the files the build expects, and fails loudly.
#include "assets/gen/catalogue.h"
#include "tests/assets/test_files.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace thump::assetgen {
namespace {

namespace fs = std::filesystem;
using thump::assettest::ReadBytes;

struct GeneratorRun {
  int exitCode;
  std::string errors;
};

GeneratorRun Generate(const QStringList& args) {
  QProcess process;
  process.start(THUMPALOO_TEST_ASSETGEN, args);
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardError().toStdString()};
}

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(Generator, TwoRunsGiveTheSameBytesAsTheBuild) {
  QTemporaryDir first;
  QTemporaryDir second;
  ASSERT_TRUE(first.isValid() && second.isValid());
  for (const QTemporaryDir* dir : {&first, &second}) {
    const GeneratorRun run = Generate({dir->filePath("runtime"), dir->filePath("builtin")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  }
  const fs::path a = first.path().toStdString();
  const fs::path b = second.path().toStdString();
  for (const Asset& asset : Catalogue()) {
    const std::string place = asset.place == Place::Runtime ? "runtime" : "builtin";
    SCOPED_TRACE(std::string(asset.name));
    const auto bytes = ReadBytes(a / place / asset.name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, ReadBytes(b / place / asset.name));
    if (asset.place == Place::Runtime) {
      EXPECT_EQ(bytes, ReadBytes(thump::assettest::RuntimeDir() / asset.name));
    }
  }
  EXPECT_EQ(FilesIn(a / "runtime").size() + FilesIn(a / "builtin").size(), Catalogue().size());
}

TEST(Generator, WritesExactlyTheRuntimeFilesTheBuildInstalls) {
  std::set<std::string> expected;
  const std::string list = THUMPALOO_TEST_RUNTIME_ASSETS;
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    expected.insert(list.substr(from, comma - from));
    from = comma + 1;
  }
  std::set<std::string> runtime;
  std::set<std::string> all;
  for (const Asset& asset : Catalogue()) {
    EXPECT_TRUE(all.insert(std::string(asset.name)).second) << "twice: " << asset.name;
    if (asset.place == Place::Runtime) runtime.insert(std::string(asset.name));
  }
  EXPECT_EQ(runtime, expected);
}

TEST(Generator, ReportsAnOutputItCannotWriteAndExitsNonZero) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A plain file where the output directory should be.
  const QString blocker = dir.filePath("taken");
  std::ofstream(blocker.toStdString()) << "not a directory";
  const GeneratorRun run = Generate({blocker, dir.filePath("builtin")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("thumpaloo-assetgen:"), std::string::npos) << run.errors;
}

TEST(Generator, ExplainsItsUsageWhenCalledWithoutDirectories) {
  const GeneratorRun run = Generate({});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("usage:"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace thump::assetgen
