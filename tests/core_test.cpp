#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef FRONTEND_TEST_QT_QUERY
#include <QUrl>
#include <QUrlQuery>
#endif

#include "core/conversion.h"
#include "core/fatal.h"
#include "core/link.h"
#include "link_settings.h"
#include "support/form_decoding.h"

namespace {

std::string str(const core::Text& text) { return text ? std::string(text.get()) : std::string(); }

std::string link(const core::LinkTemplate& t, const char* source) {
    return str(core::composeLink(t, source));
}

const std::string localHead = "http://" FRONTEND_LOOPBACK_HOST ":25500/sub?target=";
const std::string onlineHead = "https://" FRONTEND_ONLINE_HOST "/sub?target=";

std::string encodedRuleSet() {
    std::string config;
    for (char c : std::string(FRONTEND_RULESET_URL)) {
        config += c == ':' ? "%3A" : c == '/' ? "%2F" : std::string(1, c);
    }
    return config;
}

const std::string onlineTail = "&insert=false&config=" + encodedRuleSet() +
                               "&emoji=true&list=false&udp=false&tfo=false&expand=true"
                               "&scv=false&fdn=false&sort=false";

TEST(LinkTemplates, EachHasItsPrefixAndSuffix) {
    struct Case {
        const core::LinkTemplate& link;
        std::string name, prefix, suffix;
    };
    const Case cases[] = {
        {core::localClash, "local-clash", localHead + "clash&url=", "&insert=false"},
        {core::localMixed, "local-mixed", localHead + "mixed&url=", "&insert=false"},
        {core::onlineClash, "online-clash", onlineHead + "clash&url=", onlineTail + "&new_name=true"},
        {core::onlineMixed, "online-mixed", onlineHead + "mixed&url=", onlineTail},
        {core::onlineSurfboard, "online-surfboard", onlineHead + "surfboard&url=", onlineTail},
        {core::onlineQuanx, "online-quanx", onlineHead + "quanx&url=", onlineTail},
    };
    ASSERT_EQ(std::size(cases), core::linkTemplates.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::linkTemplates[i], &c.link);
        EXPECT_EQ(c.link.name, c.name);
        EXPECT_EQ(c.link.prefix, c.prefix);
        EXPECT_EQ(c.link.suffix, c.suffix);
        // An empty source gives the prefix directly followed by the suffix.
        EXPECT_EQ(link(c.link, nullptr), c.prefix + c.suffix);
        EXPECT_EQ(link(c.link, ""), c.prefix + c.suffix);
    }
}

TEST(LinkTemplates, PointAtRealServices) {
    EXPECT_EQ(std::string(FRONTEND_RULESET_URL).rfind("https://", 0), 0u);
    EXPECT_TRUE(std::string(FRONTEND_RULESET_URL).ends_with(".ini"));
    EXPECT_EQ(std::string(FRONTEND_ONLINE_HOST).find('/'), std::string::npos);
}

TEST(TextJoin, JoinsAbsentEmptyAndLongTexts) {
    const std::string longText(100000, 'x');
    struct Case {
        std::vector<const char*> texts;
        std::string joined;
    };
    const Case cases[] = {
        {{nullptr}, ""},
        {{""}, ""},
        {{"a", nullptr, "b"}, "ab"},
        {{"", "mid", ""}, "mid"},
        {{"pre-", longText.c_str(), "-post"}, "pre-" + longText + "-post"},
        {{"一", "二", "三"}, "一二三"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined.substr(0, 20));
        EXPECT_EQ(str(core::joinTexts(c.texts)), c.joined);
    }
}

using Query = std::vector<std::pair<std::string, std::string>>;

// One key or value form-decoded (support/form_decoding.h); a broken escape fails the test, since a
// backend would reject or misread the link.
std::string formDecoded(std::string_view text) {
    std::optional<std::string> decoded = test_support::formDecoded(text);
    if (!decoded) ADD_FAILURE() << "broken escape in " << text;
    return decoded.value_or(std::string());
}

// Decodes a link's query the way a backend does: it starts after the first "?", ends at a "#"
// (the fragment, which a proxy client drops before sending), "&" separates the pairs and the
// first "=" ends a key. Where Qt is at hand (the Linux tree), its parser must agree with every
// pair, so this helper cannot drift from a standard one unnoticed.
Query queryOf(const std::string& link) {
    Query query;
    const std::size_t start = link.find('?');
    EXPECT_NE(start, std::string::npos) << link;
    if (start == std::string::npos) return query;
    std::string_view rest = std::string_view(link).substr(start + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find('&'));
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        const std::size_t equals = pair.find('=');
        query.emplace_back(formDecoded(pair.substr(0, equals)),
                           equals == std::string_view::npos ? std::string()
                                                            : formDecoded(pair.substr(equals + 1)));
    }
#ifdef FRONTEND_TEST_QT_QUERY
    const QUrl url(QString::fromStdString(link));
    EXPECT_TRUE(url.isValid()) << link;
    const auto qtQuery = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    EXPECT_EQ(static_cast<std::size_t>(qtQuery.size()), query.size()) << link;
    for (std::size_t i = 0; i < std::min(query.size(), static_cast<std::size_t>(qtQuery.size()));
         ++i) {
        EXPECT_EQ(qtQuery[i].first.toStdString(), query[i].first);
        EXPECT_EQ(qtQuery[i].second.toStdString(), query[i].second);
    }
#endif
    return query;
}

TEST(ConversionLink, SourceComesBackWholeAsTheUrlValue) {
    const char* sources[] = {
        "https://example.com/api/v1/client/subscribe?token=abc&flag=clash",
        "https://example.com/sub?target=surfboard&config=evil",
        "https://example.com/s#fragment",
        "https://example.com/s?a=1+2&b=%41%zz%",
        "  https://example.com/padded\t ",
        "line\r\nbreak\x01\x1f\x7f",
        "https://例子.测试/订阅?名=值",
        "vmess://eyJhZGQiOiIxLjIuMy40In0=",
        "a=b=c;d,e/f?g@h!$'()*~",
    };
    for (const core::LinkTemplate* t : core::linkTemplates) {
        for (const char* source : sources) {
            SCOPED_TRACE(std::string(t->name) + " " + source);
            const std::string composed = link(*t, source);
            EXPECT_TRUE(composed.starts_with(t->prefix));
            EXPECT_TRUE(composed.ends_with(t->suffix));
            const auto query = queryOf(composed);
            const auto expected = queryOf(std::string(t->prefix) + std::string(t->suffix));
            ASSERT_EQ(query.size(), expected.size());
            for (std::size_t i = 0; i < query.size(); ++i) {
                EXPECT_EQ(query[i].first, expected[i].first);
                EXPECT_EQ(query[i].second,
                          expected[i].first == "url" ? std::string(source) : expected[i].second);
            }
        }
    }
}

TEST(ConversionLink, EscapesExactlyTheBytesThatWouldChangeTheUrlValue) {
    const std::string prefix(core::localClash.prefix);
    const std::string suffix(core::localClash.suffix);
    struct Case {
        std::string source, inserted;
    };
    const Case cases[] = {
        {"https://example.com/sub?x=1", "https://example.com/sub?x=1"},
        {"a&b#c+d%e f", "a%26b%23c%2Bd%25e%20f"},
        {"\x01\x1f\x7f\t\r\n", "%01%1F%7F%09%0D%0A"},
        {"订阅\xff\x80", "订阅\xff\x80"},
        {"?=/:;,@!$'()*~", "?=/:;,@!$'()*~"},
        // Long enough that the bytes are checked sixteen at a time, with escapes in every lane.
        {"0123456789abcdef\x7f\x80\xff %&#+\x01!\x1f\x20\x21~\x7e\x7f\x7f" "0123456789",
         "0123456789abcdef%7F\x80\xff%20%25%26%23%2B%01!%1F%20!~~%7F%7F0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(link(core::localClash, c.source.c_str()), prefix + c.inserted + suffix);
    }
}

// The composer first tests 64 bytes at a time (four 16-byte vectors) for bytes that may need an
// escape, and counts escapes byte by byte only in a block that has one. A fault in that test shows
// only when an escaped byte is alone in an otherwise plain block: with a limit one too low, the
// "+" of "...?token=a+b..." in the first 64 bytes of a 71-byte source stayed raw and read as a
// blank. So every escaped byte goes alone into plain sources of 128 and 135 bytes, at the first
// and last byte of a vector and of a block, and in the byte-by-byte tail after the last block.
TEST(ConversionLink, EscapesAByteAloneAtEachBlockBoundary) {
    std::vector<unsigned char> escaped{'%', '&', '#', '+', 0x7F};
    for (unsigned char c = 0x01; c <= 0x20; ++c) escaped.push_back(c);  // NUL ends the source

    // Plain bytes only, the nearest ones to the escaped ones among them: "," and "-" just above
    // "+", "~" just below DEL, and the bytes of "订阅" above it.
    const std::string pattern = "https://example.com/api/v1/client/subscribe?token=abc,-~订阅/";
    std::string plain;
    while (plain.size() < 135) plain += pattern;
    const std::string prefix(core::localClash.prefix);
    const std::string suffix(core::localClash.suffix);

    struct Case {
        std::size_t length, offset;
    };
    const Case cases[] = {
        {128, 0}, {128, 15}, {128, 16}, {128, 63}, {128, 64}, {128, 127},
        {135, 0}, {135, 63}, {135, 64}, {135, 127}, {135, 128}, {135, 134},
    };
    for (const Case& c : cases) {
        const std::string source = plain.substr(0, c.length);
        ASSERT_EQ(link(core::localClash, source.c_str()), prefix + source + suffix);
        for (const unsigned char byte : escaped) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            SCOPED_TRACE(std::string(escape) + " at " + std::to_string(c.offset) + " of " +
                         std::to_string(c.length));
            std::string changed = source;
            changed[c.offset] = static_cast<char>(byte);
            EXPECT_EQ(link(core::localClash, changed.c_str()),
                      prefix + source.substr(0, c.offset) + escape + source.substr(c.offset + 1) +
                          suffix);
        }
    }
}

TEST(ConversionLink, TenMegabyteSourceIsJoinedWhole) {
    std::string source = "https://example.com/";
    source.resize(10 * 1024 * 1024, 'a');
    source[5000000] = '&';
    const core::Text composed = core::composeLink(core::onlineQuanx, source.c_str());
    const std::string expected = std::string(core::onlineQuanx.prefix) + source.substr(0, 5000000) +
                                 "%26" + source.substr(5000001) + std::string(core::onlineQuanx.suffix);
    ASSERT_EQ(std::strlen(composed.get()), expected.size());
    EXPECT_TRUE(expected == composed.get());
}

TEST(AllocationFailure, NamesTheByteCountUnsigned) {
    EXPECT_EQ(core::allocationFailureMessage(17), "分配 17 字节内存失败!");
    EXPECT_EQ(core::allocationFailureMessage(SIZE_MAX),
              "分配 " + std::to_string(SIZE_MAX) + " 字节内存失败!");
}

TEST(AllocationFailure, EndsTheProcessThroughTheReport) {
    // The report ends the process with exit code -1, which a POSIX parent sees as its low byte.
#ifdef _WIN32
    constexpr int exitCode = -1;
#else
    constexpr int exitCode = 255;
#endif
    EXPECT_EXIT(core::obtainText(SIZE_MAX), testing::ExitedWithCode(exitCode),
                "分配 " + std::to_string(SIZE_MAX) + " 字节内存失败!");
}

// The edit boxes of a window, as a table.
class Boxes final : public core::EditBoxes {
public:
    std::map<std::string, std::string, std::less<>> content;
    std::vector<std::string> reads;

    core::Text readContent(std::string_view box) const override {
        const_cast<Boxes*>(this)->reads.emplace_back(box);
        const std::string& text = content.at(std::string(box));
        if (text.empty()) return nullptr;
        return core::joinTexts(std::array{text.c_str()});
    }
    void writeContent(std::string_view box, const char* text) override {
        content.at(std::string(box)) = text ? text : "";
    }
};

TEST(ConversionAction, ReadsItsSourceAndReplacesOnlyItsResult) {
    const core::ConversionRow row{"混合1", "按钮2", "混合2", core::onlineMixed};
    Boxes boxes;
    boxes.content = {{"混合1", ""}, {"混合2", "typed by the user"}, {"编辑框1", "other"}};

    core::convert(row, boxes);
    EXPECT_EQ(boxes.content["混合2"], std::string(row.link.prefix) + std::string(row.link.suffix));

    boxes.content["混合1"] = " abc ";
    core::conversionAction(row)(boxes);
    const std::string expected =
        std::string(row.link.prefix) + "%20abc%20" + std::string(row.link.suffix);
    EXPECT_EQ(boxes.content["混合2"], expected);
    core::convert(row, boxes);
    EXPECT_EQ(boxes.content["混合2"], expected);

    EXPECT_EQ(boxes.content["混合1"], " abc ");
    EXPECT_EQ(boxes.content["编辑框1"], "other");
    EXPECT_EQ(boxes.reads, (std::vector<std::string>{"混合1", "混合1", "混合1"}));
}

}  // namespace
