#include "sweeprow.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <atomic>
#include <thread>
#include <vector>

QString SweepRow::label() const
{
    const QString name = hasKey ? QString("%1:0x%2").arg(call).arg(key, 0, 16) : call;
    return scope.isEmpty() ? name : name + " on " + scope;
}

QList<SweepRow> distinctRows(const QByteArray& journal,
                             const std::function<bool(const QJsonObject&, SweepRow*)>& rowOf)
{
    QList<SweepRow> rows;
    for (const QByteArray& line : journal.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        SweepRow row;
        if (!o.isEmpty() && rowOf(o, &row) && !rows.contains(row))
            rows << row;
    }
    return rows;
}

void runInLanes(int count, int lanes, const std::function<void(int)>& work)
{
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray noiseBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}
