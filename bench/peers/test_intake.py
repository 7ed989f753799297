"""The three intake cases as a pytest user writes them: a home in tmp_path, the tool run
through subprocess, the markers looked for in standard error.

    PEER_JEX=/path/to/jex pytest-3 bench/peers/test_intake.py
"""

import json
import os
import subprocess

import pytest

JEX = os.environ["PEER_JEX"]
BASE = [JEX, "new-alarm", "test-id", "+1h"]


@pytest.fixture
def home(tmp_path):
    claude = tmp_path / ".claude"
    claude.mkdir()
    path = json.dumps(JEX.replace("\\", "/"))[1:-1]
    (claude / "settings.json").write_text(
        '{"env":{"JEX":"%s","LIVE":"%s live"},"hooks":{}}' % (path, path))
    (claude / "LIVE_AGENT_IDS.json").write_text('{"ids":[],"last_used":""}')
    (tmp_path / "spt").mkdir()
    return tmp_path


def run_jex(home, *args, stdin=b""):
    env = dict(os.environ, HOME=str(home), USERPROFILE=str(home), SPT_HOME=str(home / "spt"))
    return subprocess.run(BASE + list(args), input=stdin, capture_output=True, env=env)


def test_stdin_body_accepted(home):
    run = run_jex(home, stdin=b"stdin reminder body")
    assert run.returncode == 0, run
    assert b"NEW-ALARM-SCHEDULED" in run.stderr


def test_message_file_body_accepted(home):
    message = home / "msg.txt"
    message.write_text("reminder from file\n")
    run = run_jex(home, "--message-file", str(message))
    assert run.returncode == 0, run
    assert b"NEW-ALARM-SCHEDULED" in run.stderr


def test_positional_mangled_body_rejected(home):
    run = run_jex(home, "--", "C:/Program Files/Git/gsd-plan-phase 19")
    assert run.returncode != 0, run
    assert b"MSYS-mangled" in run.stderr or b"NEW-ALARM-INVALID" in run.stderr
