#include "benchreport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

using klhost::HelperClient;

namespace {

std::vector<Row>& rows()
{
    static std::vector<Row> all;
    return all;
}

}  // namespace

void addRow(const Row& row) { rows().push_back(row); }

void printTable()
{
    std::printf("| benchmark | measured | baseline (same run) | ratio | goal | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row& r : rows()) {
        std::printf("| %s | %s | %s | %.2fx | %s | %s |\n", qPrintable(r.what), qPrintable(r.figure),
                    qPrintable(r.baseline), r.ratio, qPrintable(r.goal), r.met ? "yes" : "**no**");
    }
}

void note(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> bestRates(const std::vector<std::function<double(int)>>& runs, int count)
{
    std::vector<double> best(runs.size(), -1);
    for (const auto& run : runs)
        run(std::max(1, count / 10));
    for (int i = 0; i < 5; ++i) {
        for (size_t k = 0; k < runs.size(); ++k)
            best[k] = std::max(best[k], runs[k](count));
    }
    return best;
}

QString benchProgram(const char* name) { return QCoreApplication::applicationDirPath() + "/" + name; }

QString helperProgram(HelperClient::Program p)
{
    return QString(KL_BIN_DIR) + (p == HelperClient::Nikon ? "/KinoloopNikonHelper" : "/KinoloopCanonHelper");
}

const char* label(HelperClient::Program p) { return p == HelperClient::Nikon ? "Nikon" : "Canon"; }
