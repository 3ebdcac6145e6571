#include "assets/asset_names.h"
#include "file_readers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace thump::assets {
namespace {

int RunGenerator(const QStringList& arguments) {
  QProcess generator;
  generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  generator.start(QStringLiteral(THUMPALOO_ASSETGEN), arguments);
  if (!generator.waitForFinished(120000)) return -1;
  return generator.exitStatus() == QProcess::NormalExit ? generator.exitCode() : -1;
}

std::map<QString, QByteArray> FilesUnder(const QString& root) {
  std::map<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(root).relativeFilePath(path)] = testing::ReadFile(path);
  }
  return files;
}

QStringList Outputs(const QTemporaryDir& dir) {
  return {"--builtin", dir.filePath("builtin"), "--runtime", dir.filePath("bin"), "--icons", dir.filePath("icons")};
}

// The generator is deterministic: two runs write the same files, byte for byte.
TEST(Generator, TwoRunsWriteIdenticalBytes) {
  QTemporaryDir first;
  QTemporaryDir second;
  ASSERT_TRUE(first.isValid() && second.isValid());
  ASSERT_EQ(RunGenerator(Outputs(first)), 0);
  ASSERT_EQ(RunGenerator(Outputs(second)), 0);
  const auto a = FilesUnder(first.path());
  const auto b = FilesUnder(second.path());
  EXPECT_EQ(a.size(), 8u + 14u + 5u);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, bytes] : a) {
    ASSERT_TRUE(b.count(name)) << name.toStdString();
    EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
    EXPECT_TRUE(bytes == b.at(name)) << name.toStdString() << " differs between runs";
  }
}

// The desktop icons are the mouse at each size a desktop asks for, square and with see-through corners.
TEST(Generator, WritesTheIconAtEachDesktopSize) {
  QTemporaryDir dir;
  ASSERT_EQ(RunGenerator(Outputs(dir)), 0);
  for (int size : {32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const QImage icon(dir.filePath(QString("icons/thumpaloo-%1.png").arg(size)));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(size, size));
    ASSERT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(size * 18 / 32, size * 20 / 32)), 255);
  }
}

// CMake reads its lists of files from the table's rows as text; what it read is the table the code was built with.
TEST(Generator, ListsTheTableAsCMakeReadIt) {
  QProcess generator;
  generator.start(QStringLiteral(THUMPALOO_ASSETGEN), {"--list"});
  ASSERT_TRUE(generator.waitForFinished(60000));
  ASSERT_EQ(generator.exitCode(), 0);
  const QByteArray listed = generator.readAllStandardOutput();
  EXPECT_EQ(listed.count('\n'), static_cast<qsizetype>(kAssetFiles.size()));
  EXPECT_EQ(listed.toStdString(), testing::ReadFile(QStringLiteral(THUMPALOO_ASSET_LIST)).toStdString());
}

QString Name(std::string_view name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }

// The generator writes the table's files, each in its place, and nothing else; pictures at the table's sizes.
TEST(Generator, WritesExactlyTheFilesOfTheTable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(RunGenerator(Outputs(dir) << "--sheet" << dir.filePath(Name(FileName(Asset::ContactSheet)))), 0);
  const std::map<Place, QString> folders = {
      {Place::Runtime, "bin/"}, {Place::Builtin, "builtin/"}, {Place::Icons, "icons/"}, {Place::Sheet, ""}};
  std::set<QString> expected;
  for (const AssetFile& file : kAssetFiles) {
    const QString path = folders.at(file.place) + Name(file.name);
    SCOPED_TRACE(path.toStdString());
    expected.insert(path);
    if (file.width == 0) continue;
    QImageReader reader(dir.filePath(path));
    EXPECT_EQ(reader.size(), QSize(file.width, file.height));
  }
  std::set<QString> written;
  for (const auto& [name, bytes] : FilesUnder(dir.path())) written.insert(name);
  EXPECT_EQ(written, expected);
}

// A mistyped command line fails loudly instead of writing files somewhere unexpected.
TEST(Generator, RejectsUnknownOrMissingArguments) {
  QTemporaryDir dir;
  const struct {
    const char* what;
    QStringList arguments;
  } cases[] = {
      {"nothing", {}},
      {"no runtime dir", {"--builtin", dir.filePath("b")}},
      {"unknown option", {"--builtin", dir.filePath("b"), "--runtime", dir.filePath("r"), "--colour", "red"}},
      {"option without value", {"--builtin", dir.filePath("b"), "--runtime"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunGenerator(c.arguments), 2);
  }
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A directory that cannot be written makes the run fail, so the build stops instead of shipping stale files.
TEST(Generator, FailsWhenItCannotWrite) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("bin"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(RunGenerator({"--builtin", dir.filePath("builtin"), "--runtime", dir.filePath("bin")}), 1);
}

}  // namespace
}  // namespace thump::assets
