/*
 * Benchmark rows collect in one process-wide list and print as a single markdown table, where each
 * ratio is judged against its goal. Rows appear in the order addRow is called, and nothing ever
 * clears the list. The rest of the file reduces repeated timings to one figure (median, spread,
 * best rates) and builds the paths of the programs being measured.
 */
#include "benchreport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using klhost::HelperClient;

namespace {

std::vector<Row>& rows()
{
    static std::vector<Row> all;
    return all;
}

}  // namespace

double notMeasurable() { return std::numeric_limits<double>::quiet_NaN(); }

double ratioOf(double numerator, double denominator)
{
    // Negated comparisons make NaN fail as well, since !(NaN > 0) is true; ratioOf(-1, 5), a
    // failed run's mark, gives NaN.
    if (!(numerator > 0) || !(denominator > 0) || !std::isfinite(numerator) || !std::isfinite(denominator))
        return notMeasurable();
    return numerator / denominator;
}

void addRow(const Row& row) { rows().push_back(row); }

void printTable()
{
    std::printf("| benchmark | measured | baseline (same run) | ratio | goal | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row& r : rows()) {
        // A NaN or zero ratio prints as "-".
        const bool measurable = std::isfinite(r.ratio) && r.ratio > 0;
        const QString ratio = measurable ? QString::asprintf("%.2fx", r.ratio) : QString("-");
        QString goal = "(floor, no goal)";
        QString met = "-";
        if (r.goal.kind != Goal::None) {
            const bool atLeast = r.goal.kind == Goal::AtLeast;
            goal = QString::asprintf("%s %.1fx", atLeast ? ">=" : "<=", r.goal.bound);
            // A ratio that is not measurable never meets a goal, whatever the bound.
            if (!measurable)
                met = "not measurable";
            else
                met = (atLeast ? r.ratio >= r.goal.bound : r.ratio <= r.goal.bound) ? "yes" : "**no**";
        }
        std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(r.what), qPrintable(r.figure),
                    qPrintable(r.baseline), qPrintable(ratio), qPrintable(goal), qPrintable(met));
    }
}

void note(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // This is the upper median: {1, 2, 3, 4} gives v[2] = 3, not 2.5; an empty list gives 0.
    return v[v.size() / 2];
}

double spread(const std::vector<double>& v)
{
    if (v.empty())
        return 0;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return *high - *low;
}

std::vector<double> bestRates(const std::vector<std::function<double(int)>>& runs, int count)
{
    // Bests start at -1, so a run that only ever returns -1 stays negative and ratioOf reports it
    // as not measurable.
    std::vector<double> best(runs.size(), -1);
    for (const auto& run : runs)
        run(std::max(1, count / 10));
    // Each of the five rounds times every run once, so all runs see the same disturbances.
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
