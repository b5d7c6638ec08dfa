// The pieces of a TAP query that need no service: the default query, its
// split into source_id ranges, and what is read of the service's documents.
#include <gtest/gtest.h>

#include <cmath>

#include "katalog/tap/adql.h"
#include "katalog/tap/tap_reply.h"

namespace katalog {
namespace {

TEST(TapRanges, CoverEverySourceIdInAscendingPixelRanges)
{
    // One part is a single range open at both ends, so the inner loop never runs. Seven does not
    // divide the 12 * 4^12 = 201326592 pixels (remainder 5), so its bounds must be rounded to
    // whole pixels.
    for (const int parts : {1, 2, 3, 4, 7, 16}) {
        const std::vector<SourceIdRange> ranges = source_id_ranges(parts);
        ASSERT_EQ(ranges.size(), size_t(parts));
        EXPECT_FALSE(ranges.front().low) << parts;  // nothing below is left out
        EXPECT_FALSE(ranges.back().high) << parts;  // nor above
        for (size_t p = 1; p < ranges.size(); p++) {
            // Both bounds are optional, so they are checked before the lines below dereference
            // them.
            ASSERT_TRUE(ranges[p].low && ranges[p - 1].high);
            EXPECT_EQ(*ranges[p].low, *ranges[p - 1].high);  // no gap, no overlap
            EXPECT_EQ(*ranges[p].low % source_ids_per_pixel, 0);  // whole pixels
            // Range 0 has no low bound to compare with, so the ascending check starts at the
            // second pair.
            if (p > 1) {
                EXPECT_GT(*ranges[p].low, *ranges[p - 1].low);
            }
        }
    }
    // Halves of the sky: the pixels 0 .. 12 * 4^12 / 2 - 1 and the rest.
    EXPECT_EQ(*source_id_ranges(2)[0].high, (int64_t(12) << 23) * 34359738368);
}

// holds and lacks are pieces of text that the query must and must not contain; 0 for
// min_parallax_over_error means no such condition is written.
struct QueryCase {
    const char* name;
    Selection selection;
    double min_parallax_over_error;
    std::vector<std::string> holds, lacks;
};

// An infinite max_distance sets no limit of its own; the query then falls back on the floor of
// parallax > 10, that is, nearer than 100 pc.
Selection nearest(int count, double max_distance = INFINITY)
{
    Selection s;
    s.order = Order::nearest;
    s.max_count = count;
    s.max_distance = max_distance;
    return s;
}

Selection brightest(int count)
{
    Selection s;
    s.order = Order::brightest;
    s.max_count = count;
    return s;
}

TEST(TapQuery, AsksForWhatTheSelectionKeeps)
{
    // A limit of 200 pc is 1000 / 200 = 5 mas. The bound is written a hair below 5, so a star
    // right at the limit is not lost to rounding, and it replaces the floor of 10, which would
    // drop everything from 100 to 200 pc. The brightest sort without DESC because smaller
    // magnitudes are brighter.
    const QueryCase cases[] = {
        {"the flight's default", nearest(16001), 5,
         {"SELECT TOP 16001 source_id, ra, dec, parallax, parallax_over_error, phot_g_mean_mag "
          "FROM gaiadr3.gaia_source WHERE parallax > 10 AND parallax_over_error >= 5 AND "
          "phot_g_mean_mag IS NOT NULL ORDER BY parallax DESC, source_id"},
         {}},
        {"no quality cut", nearest(100), 0, {"WHERE parallax > 10 AND phot_g_mean_mag"},
         {"parallax_over_error >="}},
        {"within 200 pc: below the nearest's floor", nearest(100, 200), 5,
         {"parallax >= 4.99999999999"}, {"parallax > 10"}},
        {"the brightest", brightest(32767), 2.5,
         {"TOP 32767", "parallax > 0 AND parallax_over_error >= 2.5",
          "ORDER BY phot_g_mean_mag, source_id"},
         {"DESC"}},
    };
    for (const QueryCase& c : cases) {
        // The empty range adds no source_id condition, as the first case's full text shows.
        const std::string query = default_query(c.selection, c.min_parallax_over_error, {});
        for (const std::string& h : c.holds)
            EXPECT_NE(query.find(h), std::string::npos) << c.name << ": " << query;
        for (const std::string& l : c.lacks)
            EXPECT_EQ(query.find(l), std::string::npos) << c.name << ": " << query;
    }
    // The second of four ranges has a neighbour on either side, so both its bounds are set.
    const SourceIdRange second = source_id_ranges(4)[1];
    const std::string part = default_query(nearest(10), 5, second);
    // Low is inclusive and high exclusive: a source_id equal to a shared bound falls in one part
    // only.
    EXPECT_NE(part.find(" AND source_id >= " + std::to_string(*second.low) + " AND source_id < " +
                        std::to_string(*second.high) + " ORDER BY"),
              std::string::npos)
        << part;
}

TEST(TapReply, ErrorDocumentsAndJobDocuments)
{
    struct Case {
        const char* xml;
        const char* error;  // votable_error
    } const cases[] = {
        {"<VOTABLE><RESOURCE type=\"results\"><INFO name=\"QUERY_STATUS\" value=\"ERROR\">\n"
         "  Cannot parse &quot;SELEC&quot;  &amp; more\n</INFO></RESOURCE></VOTABLE>",
         "Cannot parse \"SELEC\" & more"},
        {"<v:VOTABLE><v:INFO value='ERROR' name='QUERY_STATUS'>told</v:INFO></v:VOTABLE>", "told"},
        {"<VOTABLE><INFO name=\"QUERY_STATUS\" value=\"ERROR\"/></VOTABLE>", "(no message)"},
        {"<VOTABLE><INFO name=\"QUERY_STATUS\" value=\"OK\">fine</INFO>"
         "<INFO name=\"OTHER\" value=\"ERROR\">no</INFO></VOTABLE>",
         ""},
        {"source_id,ra\n1,2\n", ""},
    };
    // An empty result means no error was reported. The message comes back with entities decoded,
    // ends trimmed and runs of spaces made one; prefix, attribute order and quote style don't
    // matter.
    for (const Case& c : cases)
        EXPECT_EQ(votable_error(c.xml), c.error) << c.xml;

    // phaseX stands before phase, so matching only the start of a tag name would return "no".
    const char* job = "<uws:job><uws:jobId>ab_1</uws:jobId><uws:phaseX>no</uws:phaseX>"
                      "<uws:phase>EXECUTING</uws:phase><uws:errorSummary><uws:message>"
                      "bad</uws:message></uws:errorSummary></uws:job>";
    EXPECT_EQ(xml_element_text(job, "phase"), "EXECUTING");
    EXPECT_EQ(xml_element_text(job, "jobId"), "ab_1");
    EXPECT_EQ(xml_element_text(job, "message"), "bad");
    EXPECT_EQ(xml_element_text("<job><phase>QUEUED</phase></job>", "phase"), "QUEUED");
    // An element that is absent reads as empty text.
    EXPECT_EQ(xml_element_text(job, "quote"), "");
}

}  // namespace
}  // namespace katalog
