// How the web views are drawn: composed through OpenGL, or in software when the only OpenGL at hand is a
// software rasterizer itself.
#pragma once

#include <string_view>

namespace shell::qt {

// Whether an OpenGL renderer string (GL_RENDERER) names a software rasterizer: Mesa's llvmpipe, softpipe and
// classic "Software Rasterizer", or SwiftShader. Case is ignored. Composing the views through such a GL only
// adds shader compiles on the CPU (on the main thread, hundreds of milliseconds at start-up) to pages that
// the web engine then draws on the CPU anyway.
bool software_rasterizer(std::string_view gl_renderer);

}  // namespace shell::qt
