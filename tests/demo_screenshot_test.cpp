// The README's screenshot: the window as a new user sees it after clicking
// Library in the demo folder, the Library Select panel listing the demo
// libraries. Written to the build folder on every run; with
// TONVASK_UPDATE_SCREENSHOT=1 also to docs/screenshot.png in the sources.
#include <GL/glut.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "shell/shell.hpp"
#include "shell/state.hpp"
#include "support/png.hpp"
#include "support/tempdir.hpp"
#include "support/window.hpp"

namespace {

// Decodes a PNG with libpng, an implementation independent of our writer,
// into 8-bit RGB rows, top row first. Empty when it does not decode.
std::vector<uint8_t> decodePng(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

// How many pixels differ between two pictures of the same size.
size_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

TEST(Screenshot, LibrarySelectOverTheDemoFolder) {
    TempDir dir;
    writeFile("tvlibs.dll", readFile(std::string(TONVASK_BUILD_DIR) + "/demo-dist/tvlibs.dll"));
    openTestWindow();
    resizeTestWindow(800, 600);
    findGLUT();
    lib = 'y';
    renderFrame();

    // Rows 0 to 2 carry the three demo names in black; row 3 is empty.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(anyPixelIn(225, 460 - 25 * k, 300, 472 - 25 * k, grey(0.0f))) << "row " << k;
    EXPECT_FALSE(anyPixelIn(212, 382, 590, 398, grey(0.0f)));

    std::vector<uint8_t> bottomUp(800 * 600 * 3), rgb(800 * 600 * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < 600; ++y)
        std::copy(bottomUp.begin() + (599 - y) * 2400, bottomUp.begin() + (600 - y) * 2400,
                  rgb.begin() + y * 2400);

    // The file holds exactly the frame it was made from, pixel for pixel.
    std::string built = std::string(TONVASK_BUILD_DIR) + "/screenshot.png";
    ASSERT_TRUE(writePng(built, 800, 600, rgb));
    int width = 0, height = 0;
    std::vector<uint8_t> decoded = decodePng(built, width, height);
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 600);
    EXPECT_EQ(differingPixels(decoded, rgb), 0u);

    const std::string readme = std::string(TONVASK_SOURCE_DIR) + "/docs/screenshot.png";
    const char* update = std::getenv("TONVASK_UPDATE_SCREENSHOT");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(writePng(readme, 800, 600, rgb));
    }
    // And the README shows the window as it is now.
    decoded = decodePng(readme, width, height);
    ASSERT_EQ(width, 800) << readme << " does not decode";
    EXPECT_EQ(differingPixels(decoded, rgb), 0u)
        << "the README's picture is out of date; renew it with TONVASK_UPDATE_SCREENSHOT=1";
}

}  // namespace
