#include "dashboard/log_reader.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "dashboard/utc_time.h"

namespace dashboard {
namespace {

// The hours that are over keep their counts but for units that get an outcome late (those
// without one when they were counted) and units recorded late: a unit's time is taken when its
// row is inserted, and no insert takes ten minutes. Their counts are kept between requests,
// checked against the units without an outcome, so that a request counts only the present hour
// (and the last 60 minutes) from the log.
constexpr std::int64_t kHourClosedAfter = 10 * 60;

std::string HourOf(const std::string& time) {
    return time.substr(0, 13);
}

// Newest hour first, then the most units first; at most `most`.
std::vector<FailureGroup> NewestFirst(
    const std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t>& groups,
    std::int64_t most) {
    std::vector<FailureGroup> failures;
    for (const auto& [key, units] : groups) {
        failures.push_back({std::get<1>(key), std::get<2>(key), std::get<0>(key), units});
    }
    std::stable_sort(failures.begin(), failures.end(), [](const auto& a, const auto& b) {
        return a.hour != b.hour ? a.hour > b.hour : a.units > b.units;
    });
    if (failures.size() > static_cast<std::size_t>(most)) {
        failures.resize(static_cast<std::size_t>(most));
    }
    return failures;
}

}  // namespace

LogReader::LogReader(production::ReadOnlyStore store)
    : opened(std::move(store)), reader(*opened.reader) {}

std::string LogReader::Now() {
    return reader.Now();
}

std::vector<production::PoolStatus> LogReader::Pools() {
    return opened.store->ListPools();
}

production::CountedGroups LogReader::CountOpenUnits(const OverviewTimes& times,
                                                    std::set<std::int64_t>& openInClosedHours) {
    production::CountedGroups hours;
    for (const production::OpenUnit& unit : reader.OpenUnitsSince(times.firstHour, times.hourAgo)) {
        production::AddUnits(hours[{unit.station, HourOf(unit.time)}], unit.kind, std::nullopt,
                             unit.stationMayBeWorking, 1);
        if (unit.time < times.closedTo) {
            openInClosedHours.insert(unit.id);
        }
    }
    return hours;
}

const production::CountedGroups& LogReader::ClosedHourCounts(
    const OverviewTimes& times, std::set<std::int64_t> openInClosedHours) {
    if (!closed || closed->from != times.firstHour || closed->to != times.closedTo ||
        closed->open != openInClosedHours) {
        closed = ClosedHours{times.firstHour, times.closedTo, std::move(openInClosedHours),
                             reader.RecordedByStationHour(times.firstHour, times.closedTo)};
    }
    return closed->counts;
}

void LogReader::CountRecentUnits(const OverviewTimes& times, production::CountedGroups& hours,
                                 std::map<std::string, StationCounts>& stations,
                                 std::map<std::string, std::uint64_t>& poolLastHour) {
    const std::map<std::string, std::string> poolNames = reader.PoolNames();
    for (const production::RecentUnits& group :
         reader.RecentUnitsSince(std::min(times.closedTo, times.hourAgo), times.hourAgo)) {
        if (group.result && group.hour >= HourOf(times.closedTo)) {
            production::AddUnits(hours[{group.station, group.hour}], group.kind, group.result,
                                 false, group.units);
        }
        stations[group.station].lastHour += group.sinceHourAgo;
        if (group.kind == "new") {
            const auto name = poolNames.find(group.poolId);
            poolLastHour[name != poolNames.end() ? name->second : ""] += group.sinceHourAgo;
        }
    }
}

Overview LogReader::ReadOverview() {
    Overview overview;
    overview.now = Now();
    const std::int64_t now = UtcSeconds(overview.now).value_or(0);
    const std::int64_t closedBefore = now - kHourClosedAfter;
    const OverviewTimes times{UtcText(now - 3600), UtcText(now - now % 3600 - 23 * 3600),
                              UtcText(closedBefore - closedBefore % 3600),
                              overview.now.substr(0, 10)};

    std::set<std::int64_t> openInClosedHours;
    production::CountedGroups hours = CountOpenUnits(times, openInClosedHours);
    for (const auto& [key, counts] : ClosedHourCounts(times, std::move(openInClosedHours))) {
        hours[key] += counts;
    }
    std::map<std::string, StationCounts> stations;
    std::map<std::string, std::uint64_t> poolLastHour;
    CountRecentUnits(times, hours, stations, poolLastHour);

    for (const auto& [key, counts] : hours) {
        overview.hours.push_back({key.at(0), key.at(1), counts});
        if (key.at(1).compare(0, 10, times.today) == 0) {
            stations[key.at(0)].today += counts;
        }
    }
    for (auto& [name, counts] : stations) {
        counts.station = name;
        overview.stations.push_back(counts);
    }
    for (production::PoolStatus& status : opened.store->ListPools()) {
        const std::uint64_t lastHour = poolLastHour[status.name];
        overview.pools.push_back({std::move(status), lastHour});
    }
    return overview;
}

std::vector<production::LogRow> LogReader::Latest(std::int64_t count) {
    return reader.Latest(count);
}

std::vector<FailureGroup> LogReader::Failures(const FailureFilter& filter, std::int64_t most) {
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> groups;
    for (const production::FailureCount& count : reader.FailureCounts(filter)) {
        if (!count.inProgress) {  // in progress: no failure yet
            groups[{count.hour, count.reasonCode, count.station}] += count.units;
        }
    }
    return NewestFirst(groups, most);
}

std::vector<production::LogRow> LogReader::FailedUnits(const FailureFilter& filter,
                                                       const Page& page) {
    std::vector<production::LogRow> units =
        reader.FailedUnits(filter, page.size, (page.number - 1) * page.size);
    std::erase_if(units,
                  [](const production::LogRow& unit) { return unit.result == "in progress"; });
    return units;
}

std::vector<production::LogRow> LogReader::SerialSearch(const std::string& prefix,
                                                        const Page& page) {
    return reader.SerialSearch(prefix, page.size, (page.number - 1) * page.size);
}

std::optional<production::LogRow> LogReader::Unit(std::int64_t id) {
    return reader.Unit(id);
}

void LogReader::ForEachLogRow(const production::LogFilter& filter, std::int64_t batch,
                              const std::function<bool(const production::LogRow&)>& take) {
    production::LogBatch next{std::nullopt, batch};
    for (;;) {
        const std::vector<production::LogRow> rows = opened.store->Log(filter, next);
        for (const production::LogRow& row : rows) {
            if (!take(row)) {
                return;
            }
            next.afterUnit = row.unitId;
        }
        if (static_cast<std::int64_t>(rows.size()) < batch) {
            return;
        }
    }
}

}  // namespace dashboard
