/*
 * Runs a table of renderer strings through software_rasterizer and compares each answer with the
 * expected one.
 */
#include "shell/qt/rendering.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace shell::qt {
namespace {

// GL_RENDERER strings as drivers report them: the software rasterizers, and GPUs whose names come close.
TEST(SoftwareRasterizer, TellsSoftwareGlFromAGpu) {
  struct Case {
    std::string_view renderer;
    bool software;
  };
  // The Radeon row holds "LLVM" but not "llvmpipe", so it stays false; the ANGLE row matches in
  // mid-string.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 software rasterizer", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl", false},
      {"", false},
  };
  // EXPECT_EQ lets later rows run after a mismatch, and the streamed string tells which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(software_rasterizer(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace shell::qt
