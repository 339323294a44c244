// The raw_fixture tool writes a camera model's file only at a mosaic size
// that model's camera writes (its picture area would otherwise reach past
// what development fills, and the picture would end in black rows and
// columns), that size by default; a model no camera has takes any size.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RawStatus.h"
#include "RawTestPaths.h"
#include "WJX.h"
#include "XpTestSupport.h"

namespace {

struct Written {
    int status = -1;        // the tool's exit status
    std::string message;    // what it wrote to stderr
    bool file = false;      // the file exists afterwards
    int width = 0, height = 0, model = -1;
};

Written RunTool(const xptest::TempDir& dir, const std::string& name, const std::string& options) {
    Written w;
    const std::string path = dir.file(name), errors = dir.file("errors.txt");
    const std::string command =
        std::string(XP_RAW_FIXTURE_TOOL) + " '" + path + "' " + options + " > /dev/null 2> '" + errors + "'";
    const int raw = std::system(command.c_str());
    w.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::vector<unsigned char> text = xptest::ReadFile(errors);
    w.message.assign(text.begin(), text.end());
    w.file = xptest::FileExists(path);
    if (w.file) {
        voxa_tavik::WJX reader;
        if (reader.Open(path.c_str()) == voxa_tavik::kRawOk) {
            w.width = reader.GetWidth();
            w.height = reader.GetHeight();
            w.model = reader.GetModelNumber();
        }
        reader.Close();
        std::remove(path.c_str());
    }
    return w;
}

TEST(RawFixtureTool, CameraModelsTakeOnlyTheSizesTheirCamerasWrite) {
    xptest::TempDir dir;
    struct Case {
        const char* name;
        const char* options;
        int width, height, model;  // 0 x 0: refused, nothing written
        const char* says;          // a part of the refusal's message
    } const cases[] = {
        // The camera's own size, by default, by --full-size or named.
        {"a.wjx", "", 3360, 2460, 0, nullptr},
        {"b.wjx", "--model 1", 3168, 2324, 1, nullptr},
        {"c.wjx", "--full-size --model 1", 3168, 2324, 1, nullptr},
        {"d.wjx", "--model 2 --pattern", 3920, 2616, 2, nullptr},
        {"e.wjx", "--size 3168 2324 --model 1", 3168, 2324, 1, nullptr},
        {"f.wj2", "--full-size", 3360, 2460, 0, nullptr},
        // Model 2: every mosaic that holds its picture area with the border.
        {"g.wjx", "--size 3912 2606 --model 2", 3912, 2606, 2, nullptr},
        {"h.wjx", "--size 4016 2640 --model 2", 4016, 2640, 2, nullptr},
        // Sizes no camera of the model writes.
        {"i.wjx", "--size 600 400", 0, 0, 0, "writes 3360 x 2460 photosites, not 600 x 400"},
        {"j.wjx", "--size 40 30 --model 1 --pattern", 0, 0, 0, "writes 3168 x 2324 photosites, not 40 x 30"},
        {"k.wjx", "--size 3911 2606 --model 2", 0, 0, 0, "from 3912 x 2606 to 4016 x 2640"},
        {"l.wj2", "--size 3360 2459", 0, 0, 0, "not 3360 x 2459"},
        {"m.wjx", "--size 3360 2460 --model 1", 0, 0, 0, "not 3360 x 2460"},
        // A model no camera has: any size, 40 x 30 by default, no full size.
        {"n.wjx", "--size 600 400 --model 7", 600, 400, 7, nullptr},
        {"o.wjx", "--model 200 --scene 3200 5500", 40, 30, 200, nullptr},
        {"p.wjx", "--full-size --model 7", 0, 0, 0, "no full size"},
        {"q.wjx", "--size 3360 2460 --full-size", 0, 0, 0, "two sizes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.options);
        const Written w = RunTool(dir, c.name, c.options);
        if (c.says == nullptr) {
            EXPECT_EQ(0, w.status) << w.message;
            EXPECT_EQ(c.width, w.width);
            EXPECT_EQ(c.height, w.height);
            EXPECT_EQ(c.model, w.model);
        } else {
            EXPECT_EQ(2, w.status);
            EXPECT_FALSE(w.file);
            EXPECT_NE(std::string::npos, w.message.find(c.says)) << w.message;
        }
    }
}

TEST(RawFixtureTool, ModelsWithoutACameraWriteAnySizeAndNameTheSizesTheApplicationRefuses) {
    // The file is written whatever its size; one the engine does not develop
    // whole (the application refuses it at open) is named on stderr.
    xptest::TempDir dir;
    struct Case {
        const char* name;
        const char* options;
        int width, height;
        bool refused;
    } const cases[] = {
        {"a.wjx", "--size 4000 3000 --model 7", 4000, 3000, true},  // taller than the engine's rows
        {"b.wjx", "--size 4017 2640 --model 7", 4017, 2640, true},  // wider than its lines
        {"c.wj2", "--size 4000 3000 --model 9", 4000, 3000, true},
        {"d.wjx", "--size 17 30 --model 7", 17, 30, true},          // nothing of it developed
        {"e.wjx", "--size 40 12 --model 7", 40, 12, true},
        {"f.wjx", "--size 4016 2640 --model 7", 4016, 2640, false},  // the largest
        {"g.wjx", "--size 18 13 --model 200", 18, 13, false},       // the smallest
        {"h.wjx", "--model 7", 40, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.options);
        const Written w = RunTool(dir, c.name, c.options);
        EXPECT_EQ(0, w.status) << w.message;
        EXPECT_EQ(c.width, w.width);
        EXPECT_EQ(c.height, w.height);
        if (c.refused) {
            EXPECT_NE(std::string::npos, w.message.find("refuses to open a mosaic of " + std::to_string(c.width) +
                                                        " x " + std::to_string(c.height)))
                << w.message;
            EXPECT_NE(std::string::npos, w.message.find("from 18 x 13 to 4016 x 2640")) << w.message;
        } else {
            EXPECT_EQ("", w.message);
        }
    }
}

} // namespace
