// mkinstaller: builds self-extracting installers from a package.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "tools/mkinstaller/file_io.h"
#include "tools/mkinstaller/installer_image.h"

namespace {

struct BuildOptions {
  std::string raw_package;
  std::string output;
  std::string stub;
};

void run_build(const BuildOptions& options) {
  std::vector<uint8_t> package = read_file_bytes(options.raw_package);
  std::vector<uint8_t> stub = options.stub.empty() ? embedded_stub() : read_file_bytes(options.stub);
  write_file_bytes(options.output, installer_bytes(stub, package));
  std::printf("wrote %s (%zu bytes of package)\n", options.output.c_str(), package.size());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"mkinstaller: builds self-extracting Windows installers"};
  app.require_subcommand(1);

  BuildOptions build;
  CLI::App* build_command = app.add_subcommand("build", "Build an installer .exe");
  build_command->add_option("--raw-package", build.raw_package,
                            "Embed this file's bytes as the install package exactly as they are, unchecked")
      ->required()
      ->check(CLI::ExistingFile);
  build_command->add_option("-o,--output", build.output, "The installer to write")->required();
  build_command->add_option("--stub", build.stub, "Use this installer stub instead of the built-in one")
      ->check(CLI::ExistingFile);

  CLI11_PARSE(app, argc, argv);
  try {
    if (build_command->parsed()) run_build(build);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkinstaller: %s\n", e.what());
    return 1;
  }
  return 0;
}
