// Packs the program's pages for the embedded-assets record (see asset_packer.hpp).
//
// usage: tarvo_pack_assets <namespace> <out.hpp> <out.cpp> <root folder> <file>...
// Each file is served at its path below the root folder ("<root>/vendor/marked.min.js" →
// "/vendor/marked.min.js").
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/asset_packer.hpp"

// Exits with 2 on wrong usage and 1 on a failed step. The outputs are opened only after packing
// succeeds, so a refused page leaves earlier ones untouched.
int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: tarvo_pack_assets <namespace> <out.hpp> <out.cpp> <root folder> <file>...\n";
    return 2;
  }
  // Root and files are both resolved before the purely textual comparison below;
  // <root>/vendor/../a.js thus becomes /a.js.
  const std::filesystem::path root = std::filesystem::weakly_canonical(argv[4]);
  std::vector<tarvo::tools::InputFile> inputs;
  for (int i = 5; i < argc; ++i) {
    const std::filesystem::path file = std::filesystem::weakly_canonical(argv[i]);
    const std::filesystem::path relative = file.lexically_relative(root);
    if (relative.empty() || relative.native().starts_with("..")) {
      std::cerr << "tarvo_pack_assets: " << argv[i] << " is not below " << root << "\n";
      return 1;
    }
    // Binary mode keeps the line endings, so the stored size and bytes match the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "tarvo_pack_assets: cannot read " << file << "\n";
      return 1;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    // generic_string() gives forward slashes on each platform, and pack() refuses a path without
    // the leading one.
    inputs.push_back({"/" + relative.generic_string(), bytes.str()});
  }

  auto packed = tarvo::tools::pack(std::move(inputs));
  if (!packed) {
    std::cerr << "tarvo_pack_assets: " << packed.error() << "\n";
    return 1;
  }
  const std::filesystem::path hpp = argv[2];
  std::ofstream h(hpp, std::ios::binary), c(argv[3], std::ios::binary);
  h << tarvo::tools::emit_header(argv[1]);
  c << tarvo::tools::emit_source(argv[1], hpp.filename().string(), *packed);
  // Flushing brings out buffered write errors before the exit code is chosen; a stream that failed
  // to open fails here too.
  if (!h.flush() || !c.flush()) {
    std::cerr << "tarvo_pack_assets: cannot write output\n";
    return 1;
  }
  return 0;
}
