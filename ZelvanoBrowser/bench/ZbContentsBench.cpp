// Contents nodes and the tree at the size of a large folder: 5 000 AddChild
// calls into one folder (as an enumeration makes them, in the folder's own
// order) next to inserting the same 5 000 node pointers into a plain
// std::set, and the look-up of one file of that folder by URL next to a
// std::map look-up of the same URL, both in the same run. Each figure is the
// best of the iterations (the machine may be loaded). Gate: AddChild within
// 3 x a plain std::set of the same pointers (ordered by address, never
// reading a node); the ratio to a set ordered like the folder's
// (LessContents) and the look-up ratio are reported beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ZbContentsTree.h"

namespace {

constexpr int kFiles = 5000;

std::string FileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
    return name;
}

// The nodes of one folder in a fixed shuffled order (a directory listing is
// in no particular order).
std::vector<XpSharedPtr<ZbContents>> MakeNodes(const XpSharedPtr<ZbContents>& folder) {
    std::vector<XpSharedPtr<ZbContents>> nodes;
    nodes.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i)
        nodes.push_back(XpSharedPtr<ZbContents>(new ZbContentsItem(FileName(i).c_str(), folder)));
    std::shuffle(nodes.begin(), nodes.end(), std::mt19937(7));
    return nodes;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The three timed loops stay out of line, so an instruction profile
// (valgrind --tool=callgrind --toggle-collect=...) can tell them apart.
__attribute__((noinline)) double AddChildSeconds(const XpSharedPtr<ZbContents>& folder,
                                                 const std::vector<XpSharedPtr<ZbContents>>& nodes) {
    const auto start = std::chrono::steady_clock::now();
    for (const XpSharedPtr<ZbContents>& node : nodes) benchmark::DoNotOptimize(folder->AddChild(node));
    return SecondsSince(start);
}

__attribute__((noinline)) double NameSetSeconds(const std::vector<XpSharedPtr<ZbContents>>& nodes) {
    const auto start = std::chrono::steady_clock::now();
    std::set<XpSharedPtr<ZbContents>, LessContents> set;
    for (const XpSharedPtr<ZbContents>& node : nodes) set.insert(node);
    benchmark::DoNotOptimize(set.size());
    const double seconds = SecondsSince(start);
    return seconds;  // the set's release is not timed
}

__attribute__((noinline)) double AddressSetSeconds(const std::vector<XpSharedPtr<ZbContents>>& nodes) {
    const auto start = std::chrono::steady_clock::now();
    std::set<ZbContents*> set;
    for (const XpSharedPtr<ZbContents>& node : nodes) set.insert(node.get());
    benchmark::DoNotOptimize(set.size());
    const double seconds = SecondsSince(start);
    return seconds;
}

void BM_AddChild5000(benchmark::State& state) {
    double addChild = 1e9, plainSet = 1e9, pointerSet = 1e9;
    for (auto _ : state) {
        XpSharedPtr<ZbContents> folder(new ZbContentsComposite("file:///f/", XpSharedPtr<ZbContents>()));
        const std::vector<XpSharedPtr<ZbContents>> nodes = MakeNodes(folder);

        const double added = AddChildSeconds(folder, nodes);
        addChild = std::min(addChild, added);
        plainSet = std::min(plainSet, NameSetSeconds(nodes));
        pointerSet = std::min(pointerSet, AddressSetSeconds(nodes));
        if (folder->GetChildren()->size() != static_cast<size_t>(kFiles)) state.SkipWithError("children missing");
        state.SetIterationTime(added);
    }
    state.counters["addchild_us"] = addChild * 1e6;
    state.counters["set_us"] = plainSet * 1e6;
    state.counters["address_set_us"] = pointerSet * 1e6;
    state.counters["addchild_vs_set"] = addChild / plainSet;
    state.counters["addchild_vs_address_set"] = addChild / pointerSet;
}

void BM_FindContents(benchmark::State& state) {
    ZbContentsTree tree;
    std::map<std::string, XpSharedPtr<ZbContents>> map;
    if (tree.AddContents("file://", "") != ZB_OK) state.SkipWithError("no scheme root");
    for (int i = 0; i < kFiles; ++i) {
        const std::string url = "file:///Users/me/Pictures/2005/" + FileName(i);
        if (tree.AddContents(url.c_str()) != ZB_OK) state.SkipWithError("not added");
        map[url] = tree.FindContents(url.c_str());
    }
    const XpString wanted = ("file:///Users/me/Pictures/2005/" + FileName(kFiles / 2 + 17)).c_str();
    const std::string wantedKey = wanted.c_str();
    constexpr int kLookUps = 2000;
    double tree_s = 1e9, map_s = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLookUps; ++i) benchmark::DoNotOptimize(tree.FindContents(wanted).get());
        const double found = SecondsSince(start);
        tree_s = std::min(tree_s, found);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLookUps; ++i) benchmark::DoNotOptimize(map.find(std::string(wanted.c_str())));
        map_s = std::min(map_s, SecondsSince(start));
        state.SetIterationTime(found);
    }
    if (tree.FindContents(wanted).get() != map[wantedKey].get()) state.SkipWithError("look-ups differ");
    state.counters["find_ns"] = tree_s / kLookUps * 1e9;
    state.counters["map_ns"] = map_s / kLookUps * 1e9;
    state.counters["find_vs_map"] = tree_s / map_s;
}

} // namespace

BENCHMARK(BM_AddChild5000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindContents)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
