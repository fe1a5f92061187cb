# SPDX-License-Identifier: MIT
"""The README's Python examples run as shown."""
import os
import re

import pytest

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def examples():
    with open(README, encoding="utf-8") as f:
        return re.findall(r"^```python\n(.*?)^```$", f.read(), re.S | re.M)


def test_the_readme_shows_python_examples():
    assert len(examples()) >= 3


@pytest.mark.parametrize("number", range(len(examples())))
def test_readme_example(number, tmp_path, monkeypatch):
    code = examples()[number]
    for module in re.findall(r"^(?:import|from) (\w+)", code, re.M):
        pytest.importorskip(module)
    monkeypatch.chdir(tmp_path)
    exec(compile(code, "README.md example %d" % (number + 1), "exec"), {})
