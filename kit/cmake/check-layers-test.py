#!/usr/bin/env python3
"""The layering check on small trees in a temporary folder: it passes a tree that keeps to
its layers and names each include or link that reaches upward; and the build itself
refuses an include of a layer that the target does not link.

usage: check-layers-test.py [CMAKE [GENERATOR]]
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check-layers.py")
CMAKE = sys.argv.pop(1) if len(sys.argv) > 1 else "cmake"
GENERATOR = ["-G", sys.argv.pop(1)] if len(sys.argv) > 1 else []

LAYERS = """\
low:
high: low
side: low
"""


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(files, targets=None):
    with tempfile.TemporaryDirectory() as root:
        write(root, {"layers.txt": LAYERS, **files})
        args = [sys.executable, CHECK, "--layers", os.path.join(root, "layers.txt"),
                "--tree", root]
        if targets is not None:
            lines = "".join(f"{name}\t{root}/{folder}\t"
                            + ";".join(f"{root}/{each}" for each in linked) + "\n"
                            for name, folder, linked in targets)
            write(root, {"targets.txt": lines})
            args += ["--targets", os.path.join(root, "targets.txt")]
        done = subprocess.run(args, capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class CheckTest(unittest.TestCase):
    CLEAN = {
        "low/Base.h": "#pragma once\n",
        "high/Top.cpp": '#include "high/Top.h"\n#include "low/Base.h"\n#include <vector>\n',
        "high/Top.h": '#include "low/Base.h"\n',
        "side/Side.cpp": '#include "low/Base.h"\n#include "unknown/Elsewhere.h"\n',
    }

    def test_a_tree_that_keeps_to_its_layers_passes(self):
        code, output = run_check(self.CLEAN, [("top", "high", ["low"]), ("base", "low", [])])
        self.assertEqual((code, output), (0, ""))

    def test_each_violation_is_named(self):
        cases = [
            ("an include of the layer above",
             {"low/Base.cpp": '#include "high/Top.h"\n'}, None,
             "low/Base.cpp:1: low includes high/Top.h of high"),
            ("an include of a layer beside",
             {"side/Side.cpp": '  #  include "high/Top.h"\n'}, None,
             "side/Side.cpp:1: side includes high/Top.h of high"),
            ("a test among the sources",
             {"low/BaseTest.cpp": '#include "low/Base.h"\n#include "side/Side.h"\n'}, None,
             "low/BaseTest.cpp:2: low includes side/Side.h of side"),
            ("a link upward",
             {}, [("base", "low", ["high"])], "target base of low links a target of high"),
        ]
        for what, extra, targets, expected in cases:
            with self.subTest(what):
                code, output = run_check({**self.CLEAN, **extra}, targets)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_a_source_outside_every_layer_of_a_layers_folder(self):
        layers = {"layers.txt": "kit/low:\nkit/high: kit/low\n"}
        with tempfile.TemporaryDirectory() as root:
            write(root, {**layers, "kit/low/A.h": "", "kit/stray/B.cpp": "", "build/C.c": ""})
            done = subprocess.run([sys.executable, CHECK, "--layers",
                                   os.path.join(root, "layers.txt"), "--tree", root],
                                  capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "kit/stray/B.cpp: lies in no layer\n")

    def test_bad_layers_files_are_refused(self):
        for what, text in [("a cycle", "low: high\nhigh: low\n"),
                           ("an unknown layer", "high: nowhere\n"),
                           ("no colon", "high low\n")]:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                write(root, {"layers.txt": text})
                done = subprocess.run([sys.executable, CHECK, "--layers",
                                       os.path.join(root, "layers.txt"), "--tree", root],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 2, done.stderr)


PROJECT = """\
cmake_minimum_required(VERSION 3.25)
project(Layers CXX)
include(%s/KitHeaders.cmake)
add_library(low STATIC low/Low.cpp)
kit_export_headers(low low ${CMAKE_SOURCE_DIR}/low)
add_library(high STATIC high/High.cpp)
target_link_libraries(high PUBLIC low)
kit_export_headers(high high ${CMAKE_SOURCE_DIR}/high)
add_library(user STATIC user/User.cpp)
target_link_libraries(user PRIVATE low)
""" % HERE.replace("\\", "/")


class BuildTest(unittest.TestCase):
    def build(self, user_source):
        with tempfile.TemporaryDirectory() as root:
            write(root, {
                "CMakeLists.txt": PROJECT,
                "low/Low.h": "#pragma once\ninline int Low() { return 1; }\n",
                "low/Low.cpp": '#include "low/Low.h"\n',
                "high/High.h": '#pragma once\n#include "low/Low.h"\ninline int High() { return Low(); }\n',
                "high/High.cpp": '#include "high/High.h"\n',
                "user/User.cpp": user_source,
            })
            build = os.path.join(root, "build")
            configured = subprocess.run([CMAKE, "-S", root, "-B", build, *GENERATOR],
                                        capture_output=True, text=True)
            self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
            return subprocess.run([CMAKE, "--build", build], capture_output=True, text=True)

    def test_an_include_of_a_layer_not_linked_fails_to_build(self):
        built = self.build('#include "low/Low.h"\nint Use() { return Low(); }\n')
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        built = self.build('#include "high/High.h"\nint Use() { return High(); }\n')
        self.assertNotEqual(built.returncode, 0)
        self.assertIn("high/High.h", built.stdout + built.stderr)


if __name__ == "__main__":
    unittest.main()
