// The README's "Driving a helper by hand" example, taken from README.md itself
// and run as a user would run it, on the simulated camera without a scenario.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The first indented block under the section's heading, without its indent.
QStringList exampleUnder(const QString& heading)
{
    QFile readme(QStringLiteral(KL_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    int at = lines.indexOf(heading);
    if (at < 0)
        return {};
    while (++at < lines.size() && !lines[at].startsWith("    ")) {
        if (lines[at].startsWith("#"))
            return {};
    }
    QStringList block;
    for (; at < lines.size() && lines[at].startsWith("    "); ++at)
        block << lines[at].mid(4);
    return block;
}

TEST(ReadmeExample, DrivingAHelperByHandWritesTheFramesItNames)
{
    const QStringList example = exampleUnder("## Driving a helper by hand");
    ASSERT_FALSE(example.isEmpty());
    // The example runs from the source folder against a build in build/; here
    // it runs against this build and writes into a fresh folder.
    const QString command = example.first();
    static const QRegularExpression out(R"(--out\s+(\S+))");
    ASSERT_TRUE(command.startsWith("build/bin/klhost ")) << command.toStdString();
    ASSERT_TRUE(out.match(command).hasMatch()) << command.toStdString();
    QTemporaryDir session;
    ASSERT_TRUE(session.isValid());
    QString script = example.join('\n') + '\n';
    script.replace(out, "--out " + session.path());
    script.replace("build/bin", KL_BIN_DIR);

    // The files the example saves, by the name its script gives them.
    QStringList saved;
    static const QRegularExpression target(R"(=>\s*bytes\s+to\s+(\S+))");
    for (auto it = target.globalMatch(script); it.hasNext();)
        saved << it.next().captured(1);
    ASSERT_FALSE(saved.isEmpty()) << "the example saves no frame";

    QProcess shell;
    shell.setWorkingDirectory(session.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("EDSDKSIM_SCENARIO");
    env.remove("MAIDSIM_SCENARIO");
    shell.setProcessEnvironment(env);
    shell.start("bash", {"-c", script});
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString printed = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell.exitCode(), 0) << printed.toStdString() << shell.readAllStandardError().toStdString();
    EXPECT_FALSE(printed.contains("(null bytes)")) << printed.toStdString();

    for (const QString& name : saved) {
        const QString path = QDir(session.path()).filePath(name);
        EXPECT_TRUE(printed.contains("saved " + path)) << printed.toStdString();
        EXPECT_EQ(QImageReader::imageFormat(path), "jpeg") << name.toStdString();
        QImage frame;
        EXPECT_TRUE(frame.load(path, "JPEG")) << name.toStdString();
        EXPECT_FALSE(frame.size().isEmpty()) << name.toStdString();
    }
}

}  // namespace
