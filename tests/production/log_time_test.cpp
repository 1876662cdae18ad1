// --since times: the forms a person types, made into the log's own form.

#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "production/log_time.h"
#include "production/store_error.h"

namespace {

TEST(LogTime, CompletesEveryAcceptedForm) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"2026-12-12", "2026-12-12T00:00:00.000Z"},
        {"2026-12-13T03", "2026-12-13T03:00:00.000Z"},
        {"2028-02-29 23", "2028-02-29T23:00:00.000Z"},
        {"2000-02-29", "2000-02-29T00:00:00.000Z"},
        {"2026-12-12T20:14", "2026-12-12T20:14:00.000Z"},
        {"2026-12-12 20:14:22", "2026-12-12T20:14:22.000Z"},
        {"2026-12-12T20:14:22Z", "2026-12-12T20:14:22.000Z"},
        {"2026-12-12T20:14:22.1", "2026-12-12T20:14:22.100Z"},
        {"2026-12-12T20:14:22.123Z", "2026-12-12T20:14:22.123Z"},
    };
    for (const auto& [text, full] : cases) {
        EXPECT_EQ(production::NormalizeLogTime(text), full) << text;
    }
}

TEST(LogTime, RefusesWhatIsNotAUtcTime) {
    for (const std::string text :
         {"", "yesterday", "2026-13-01", "2026-12-32", "2026-12-12T24:00", "2026-12-12T20:60",
          "2026-12-12T20:14:22.", "2026-12-12T20:14:22+01:00", "26-12-12", "2026/12/12",
          "2026-02-30", "2026-02-29", "1900-02-29", "2026-04-31", "2026-12-13T25",
          "2026-12-13T3"}) {
        try {
            production::NormalizeLogTime(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const production::StoreError& error) {
            EXPECT_EQ(error.kind(), production::StoreErrorKind::MalformedFilter);
            EXPECT_THAT(error.what(), testing::HasSubstr("\"" + text + "\" is not a UTC time"));
        }
    }
}

}  // namespace
