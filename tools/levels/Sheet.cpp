/*
 * Draws a grid of level pictures by running the game once per level and pasting its shrunken
 * screenshots into one PNG. MakeSheet first builds the labels from the level files, then lets
 * RunParallel call Shoot for each index, and only then composes the sheet. Each run has its own
 * folder below a scratch root, holding links to the levels, saved preferences and the screenshot.
 * That root has to stay until the pictures are loaded and is removed afterwards. A level that
 * fails leaves a labelled empty cell and a note in `error`.
 */
#include "Sheet.h"

#include <fcntl.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "LevelTools.h"
#include "base/Constants.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Image.h"
#include "store/PlayerPreferences.h"

// POSIX leaves it to the program to declare this variable; it is handed to posix_spawn below.
extern char** environ;

namespace fs = std::filesystem;

namespace leveltools {

namespace {
// A 3 x 5 pixel font for the labels: digits, 'm' (moves), 'L' (locks) and '#'.
const char* Glyph(char c) {
    // Each string is five rows of three from the top, '1' being a lit pixel. For '7' that is a
    // full top row and then the right column four times.
    switch (c) {
        case '0':
            return "111101101101111";
        case '1':
            return "010110010010111";
        case '2':
            return "111001111100111";
        case '3':
            return "111001111001111";
        case '4':
            return "101101111001001";
        case '5':
            return "111100111001111";
        case '6':
            return "111100111101111";
        case '7':
            return "111001001001001";
        case '8':
            return "111101111101111";
        case '9':
            return "111101111001111";
        case 'm':
            return "000000111111101";
        case 'L':
            return "100100100100111";
        case '#':
            return "101111101111101";
        // Other characters, such as the spaces in the labels, are blank but still take up a cell.
        default:
            return "000000000000000";
    }
}

// A character is 3 x 5 blocks of `scale` pixels and the next starts 4 blocks on, which leaves one
// blank column. At scale 3 that is 9 x 15 pixels with a step of 12.
void DrawText(platform::RgbImage& img, int x, int y, const std::string& text, int scale, uint8_t shade) {
    for (char c : text) {
        const char* g = Glyph(c);
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx) {
                if (g[gy * 3 + gx] != '1') continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) {
                        const int px = x + gx * scale + sx, py = y + gy * scale + sy;
                        // Clipped pixel by pixel, so a long label is cut off at the image's edge
                        // instead of writing outside the buffer.
                        if (px < 0 || py < 0 || px >= img.width || py >= img.height) continue;
                        uint8_t* p = &img.pixels[(static_cast<size_t>(py) * img.width + px) * 3];
                        p[0] = p[1] = p[2] = shade;
                    }
            }
        x += 4 * scale;
    }
}

// Runs the game off-screen on level `index` of the files (the saved counter says which) and returns the
// picture's path ("" when it failed).
std::string Shoot(const std::string& game, const std::vector<std::string>& files, int index,
                  const fs::path& dir) {
    std::error_code ec;
    // Clears what an earlier run left, so that an old shot.png cannot pass for a new one.
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "levels", ec);
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        // Padded with zeros so that name order is list order: 0002 sorts before 0010, while 10
        // would sort before 2.
        std::snprintf(name, sizeof name, "%04zu.json", i);
        // The target is made absolute because a relative one would be resolved from the link's own
        // folder.
        fs::create_symlink(fs::absolute(files[i]), dir / "levels" / name, ec);
    }
    {
        platform::PreferenceStore prefs;
        prefs.OpenInFolder(dir / "data");
        prefs.SetInt(Constants::LevelString, index);
        prefs.SetInt(PlayerPreferences::claimCoinString, 1);  // the board, not the one-time coin gift
        prefs.Close();
    }
    const std::string shot = (dir / "shot.png").string();
    const std::string levels = (dir / "levels").string(), data = (dir / "data").string();
    std::vector<std::string> args = {game,           "--levels", levels,      "--data-dir", data,
                                     "--screenshot", shot,       "--seconds", "4",          "--width",
                                     "540",          "--height", "960"};
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn.
    // The null pointer below ends the list.
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "game.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, game.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so anything but 0 means that no process was
    // started.
    if (rc != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    // A clean exit is not enough; the picture must be there too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(shot)) return {};
    return shot;
}
}  // namespace

int MakeSheet(const SheetRequest& r, std::string& error) {
    const int count = static_cast<int>(r.files.size());
    if (count == 0 || !fs::exists(r.game)) {
        error = count == 0 ? "no levels"
                           : "no game at " + r.game + " (build the window front end, or --game EXE)";
        return -1;
    }
    const fs::path root = ScratchDir("sheet");
    std::vector<std::string> shots(count);
    std::vector<std::string> labels(count);
    // The label is the index, the solution length and the locks, if there are some: "3 12m 2L".
    // Without a solution the middle part is "#m", and a file that cannot be read keeps the bare
    // index.
    for (int i = 0; i < count; ++i) {
        LevelDoc d;
        std::string why;
        std::string label = std::to_string(i);
        if (ReadLevel(r.files[i], d, why)) {
            label += " " + (d.hasSolution ? std::to_string(d.solution.size()) : std::string("#")) + "m";
            int locks = 0;
            for (const StickData& s : d.level.StickDatas) locks += s.IsLocked ? 1 : 0;
            if (locks > 0) label += " " + std::to_string(locks) + "L";
        }
        labels[i] = label;
    }
    // Every index gets its own folder, so games running side by side do not share preferences or
    // pictures.
    RunParallel(
        count, r.jobs, "sheet", [&](int i) { return Shoot(r.game, r.files, i, root / std::to_string(i)); },
        [&](int i, const std::string& answer) { shots[i] = answer; });

    const int labelH = 24, pad = 6;
    const int cols = std::min(r.cols, count);
    // Rounded up: 10 levels in 8 columns need (10 + 7) / 8 = 2 rows. `cols` must be at least 1, as
    // it divides here.
    const int rows = (count + cols - 1) / cols;
    platform::RgbImage sheet;
    sheet.width = pad + cols * (r.thumbWidth + pad);
    sheet.height = pad + rows * (r.thumbHeight + labelH + pad);
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 34);
    int drawn = 0;
    std::vector<uint8_t> small(static_cast<size_t>(r.thumbWidth) * r.thumbHeight * 3);
    for (int i = 0; i < count; ++i) {
        // With 8 columns and the default sizes, level 9 is in column 1 of row 1: x0 = 6 + 156 =
        // 162 and y0 = 6 + 296 = 302.
        const int x0 = pad + (i % cols) * (r.thumbWidth + pad);
        const int y0 = pad + (i / cols) * (r.thumbHeight + labelH + pad);
        DrawText(sheet, x0 + 2, y0 + r.thumbHeight + 4, labels[i], 3, 235);
        if (shots[i].empty()) {
            error += (error.empty() ? "" : ", ") + std::string("level ") + std::to_string(i) + " not drawn";
            continue;
        }
        int w = 0, h = 0, n = 0;
        // The final 3 asks for RGB whatever the file holds, to match the sheet's three bytes per
        // pixel.
        unsigned char* pixels = stbi_load(shots[i].c_str(), &w, &h, &n, 3);
        if (!pixels) {
            error += (error.empty() ? "" : ", ") + std::string("level ") + std::to_string(i) + " unreadable";
            continue;
        }
        // A stride of 0 means tightly packed rows. The picture is stretched to the thumbnail size
        // without keeping its proportions.
        stbir_resize_uint8(pixels, w, h, 0, small.data(), r.thumbWidth, r.thumbHeight, 0, 3);
        stbi_image_free(pixels);
        // Copied row by row, because a row of the sheet is wider than a row of the thumbnail.
        for (int y = 0; y < r.thumbHeight; ++y)
            std::memcpy(&sheet.pixels[(static_cast<size_t>(y0 + y) * sheet.width + x0) * 3],
                        &small[static_cast<size_t>(y) * r.thumbWidth * 3],
                        static_cast<size_t>(r.thumbWidth) * 3);
        ++drawn;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    std::string why;
    if (!platform::WritePng(r.out, sheet, &why)) {
        // Replaces the notes gathered about single levels, as there is no sheet they could refer
        // to.
        error = why;
        return -1;
    }
    return drawn;
}

}  // namespace leveltools
