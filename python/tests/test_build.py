# SPDX-License-Identifier: MIT
"""What the build must keep: one list of sources, one exported symbol, one version."""
import importlib.util
import os
import shutil
import subprocess
import sys

import pytest

import byterank

SETUP = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "setup.py")


def load_setup():
    found = importlib.util.spec_from_file_location("byterank_setup", SETUP)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_pip_compiles_the_sources_cmake_does():
    listed = os.environ.get("BYTERANK_CMAKE_SOURCES")
    if listed is None:
        pytest.skip("BYTERANK_CMAKE_SOURCES not set (CTest sets it)")
    assert sorted(load_setup().library_sources()) == sorted(listed.split())


def test_version_is_the_projects():
    assert byterank.__version__ == load_setup().project_version()


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="ELF only")
def test_module_exports_only_its_init():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("no nm")
    listing = subprocess.run([nm, "-D", "--defined-only", byterank._byterank.__file__],
                             capture_output=True, text=True, check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines()] == ["PyInit__byterank"]
