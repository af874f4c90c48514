/*
 * Computes the expected form of signed requests outside the program. The calls are written to a
 * JSON file beside a Python script, Python is run on both, and its standard output is cut into one
 * line for each call, in the order given. Problems are reported as test failures, and the lines
 * gathered so far are returned all the same.
 */
#include "app/network/ReferenceSigner.h"

#include "foundation/Files.h"
#include "foundation/Json.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace signtest {

namespace {

// The fixed fields are merged last and win over arguments of the same name. The hash covers the
// values alone, unescaped, in sorted key order, followed by the key: a=x and b=2 would add "x" and
// "2" at their places among the fixed fields. An extra field is appended after the hash and is not
// covered by it.
constexpr const char* kReference = R"PY(
import hashlib, json, sys, urllib.parse
cfg = json.load(open(sys.argv[1]))
for case in cfg["cases"]:
    args = case["args"]
    try:
        d = json.loads(args)
    except ValueError:
        try:
            d = json.loads(args.replace("'", '"'))
        except ValueError:
            d = {}
    if not isinstance(d, dict):
        d = {}
    d.update(appid=cfg["appid"], usercode=cfg["device"], uid=case["uid"], cid="0",
             timespan=cfg["timespan"], service=case["service"])
    parts, hashed = [], ""
    for k in sorted(d):
        v = d[k]
        text = "%d" % v if isinstance(v, (int, float)) else str(v)
        parts.append(k + "=" + urllib.parse.quote(text, safe=""))
        hashed += text
    digest = hashlib.md5((hashed + cfg["key"]).encode("utf-8")).hexdigest().upper()
    query = "&".join(parts) + "&hash=" + digest
    if "extra" in case:
        name, value = case["extra"]
        print(query + "&" + name + "=" + urllib.parse.quote(value, safe=""))
    else:
        print(cfg["base"] + "/velquin/phone.htm?" + query)
)PY";

} // namespace

std::vector<std::string> reference(
    const Signer& signer, const std::vector<Call>& calls, const std::string& folder)
{
    fnd::Value config = fnd::Value::dictionary({{"base", signer.base}, {"appid", signer.appid},
        {"device", signer.device}, {"timespan", signer.timespan}, {"key", signer.key}});
    fnd::Array list;
    for (const auto& call : calls) {
        fnd::Value entry
            = fnd::Value::dictionary({{"service", call.service}, {"args", call.args}, {"uid", call.uid}});
        if (call.extra)
            entry.set("extra", fnd::Value::array({call.extra->first, call.extra->second}));
        list.push_back(std::move(entry));
    }
    config.set("cases", fnd::Value(list));
    const std::string script = folder + "/reference.py";
    const std::string input = folder + "/cases.json";
    EXPECT_TRUE(fnd::files::write(script, std::string(kReference)));
    EXPECT_TRUE(fnd::files::write(input, fnd::json::write(config)));
    std::vector<std::string> lines;
    FILE* pipe = ::popen(("python3 '" + script + "' '" + input + "'").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "python3 cannot be started";
        return lines;
    }
    std::string out;
    char buffer[4096];
    // The pipe is read to its end before pclose, so a long output cannot leave the script blocked
    // on a full pipe.
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
    // Each line ends at its newline; text after the last one would be dropped.
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    EXPECT_EQ(lines.size(), calls.size());
    return lines;
}

} // namespace signtest
