"""Checks morlind-cli --json output against the events' schema.

Standard input: one JSON object per line, {"arguments": [...], "out": "..."}, a run of
morlind-cli and what it wrote on standard output. Every line of a run's output must be one JSON
object that the schema accepts, the first a start event and the last a result event. Prints
what is wrong, naming the run, and exits 1; exits 0 when everything holds.
"""

import json
import sys

import jsonschema


def definition_errors(validator, event):
    """The errors of the event's own definition, clearer than "valid under none of oneOf"."""
    name = event.get("event") if isinstance(event, dict) else None
    if name not in validator.schema["$defs"]:
        return [jsonschema.ValidationError(f"no event is named {name!r}")]
    own = validator.evolve(schema={"$ref": f"#/$defs/{name}", "$defs": validator.schema["$defs"]})
    errors = list(own.iter_errors(event))
    return errors or list(validator.iter_errors(event))


def check_run(validator, run):
    problems = []
    lines = run["out"].splitlines()
    events = []
    for number, line in enumerate(lines, 1):
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError as error:
            problems.append(f"line {number} is not JSON ({error}): {line!r}")
            continue
        if not validator.is_valid(events[-1]):
            for error in definition_errors(validator, events[-1]):
                problems.append(f"line {number}: {error.message} at {list(error.absolute_path)}: {line}")
    if not events or events[0].get("event") != "start":
        problems.append("the first event is not start")
    if not events or events[-1].get("event") != "result":
        problems.append("the last event is not result")
    return problems


def main():
    with open(sys.argv[1], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failed = False
    for record in sys.stdin:
        run = json.loads(record)
        for problem in check_run(validator, run):
            failed = True
            print(f"morlind-cli {' '.join(run['arguments'])}: {problem}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
