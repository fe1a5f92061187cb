# SPDX-License-Identifier: MIT
"""Builds the byterank extension from the library's sources in this checkout
(the folder above this one), compiled in, so that the module needs no shared
library. The metadata is in pyproject.toml; the version is the CMake project's."""
import os
import platform
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# codecs/ holds one folder of kernels and levels per architecture, by the
# machine names CMake and Python know them by; elsewhere the portable table
# stands in for it.
ARCH_FOLDERS = {"x86_64": "x86", "amd64": "x86", "aarch64": "arm", "arm64": "arm"}
PORTABLE_TABLE = "codecs/portable_levels.cpp"


def library_sources(root=ROOT, machine=None):
    """The library's sources for that machine, relative to root: every .cpp of
    api/, frame/ and codecs/ itself, and those of the architecture's folder."""

    def cpp_files(folder):
        path = os.path.join(root, folder)
        return sorted(folder + "/" + f for f in os.listdir(path) if f.endswith(".cpp"))

    arch = ARCH_FOLDERS.get((machine or platform.machine()).lower())
    sources = cpp_files("api") + cpp_files("frame")
    sources += [f for f in cpp_files("codecs") if f != PORTABLE_TABLE]
    sources += cpp_files("codecs/" + arch) if arch else [PORTABLE_TABLE]
    return sources


def project_version(root=ROOT):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(byterank VERSION ([0-9.]+)", f.read()).group(1)


# As the CMake build compiles the library: C++20 without exceptions or run-time
# types, symbols hidden, at the Release build's optimisation.
COMPILE_ARGS = ["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
                "-fvisibility-inlines-hidden", "-O3"]


def main():
    from setuptools import Extension, setup
    from setuptools.command.build_ext import build_ext

    if not os.path.exists(os.path.join(ROOT, "byterank.h")):
        sys.exit("byterank: build the package from a checkout of byterank (python/ beside "
                 "codecs/), with pip 21.3 or later, which builds it in place")
    try:
        import wheel  # noqa: F401  (setuptools before 70.1 builds wheels through it)
    except ImportError:
        if {"bdist_wheel", "dist_info", "editable_wheel"} & set(sys.argv):
            sys.exit("byterank: building a wheel needs the wheel package. Install it "
                     "(Debian's python3-wheel for its python3; for another interpreter, "
                     "Debian's python3-wheel-whl, then pip install --no-index "
                     "/usr/share/python-wheels/wheel-*.whl), or leave out "
                     "--no-build-isolation where a package index is reachable")

    class BuildExt(build_ext):
        """Compiles the library's sources, which lie outside this folder and so
        outside what setuptools lists as the package's, and links them in.
        Always: setuptools would take a module older than a changed library
        source or header for up to date."""

        def build_extension(self, ext):
            self.force = True
            ext.extra_objects = self.compiler.compile(
                [os.path.join(ROOT, s) for s in library_sources()],
                output_dir=os.path.join(self.build_temp, "library"),
                extra_postargs=COMPILE_ARGS, debug=self.debug)
            super().build_extension(ext)

    link_args = []
    if sys.platform.startswith("linux"):
        link_args = ["-Wl,--version-script=" + os.path.join(HERE, "src", "module.map"),
                     "-Wl,--as-needed"]
    version = project_version()
    module = Extension(
        "byterank._byterank",
        sources=["src/module.cpp"],
        depends=["src/module.map"],
        define_macros=[("BYTERANK_VERSION", '"%s"' % version)],
        extra_compile_args=COMPILE_ARGS,
        extra_link_args=link_args,
        language="c++",
    )
    setup(version=version, ext_modules=[module], cmdclass={"build_ext": BuildExt})


if __name__ == "__main__":
    main()
