"""Oracle for the XML-RPC interoperability test, on Python's xmlrpc.client.

Reads one JSON document from stdin: {"cases": [{"xml": ..., "value": ...}]}
where "xml" is a methodResponse document written by the library and "value"
describes the value it carries (see describe() for the form). Writes one
JSON document to stdout:
  "mismatches": the cases whose "xml" xmlrpc.client.loads reads as a value
                other than the described one, with both forms;
  "dumps":      for every case, the methodResponse document that
                xmlrpc.client.dumps writes for the described value.
"""

import json
import sys
import xmlrpc.client


def expected_datetime(fields):
    text = "%04d%02d%02d" % (fields["y"], fields["mo"], fields["d"])
    if fields["h"] >= 0:
        text += "T%02d:%02d:%02d" % (fields["h"], fields["mi"], fields["s"])
    return text + fields.get("after", "")


def build(value):
    """The Python object for a described value."""
    (kind, content), = value.items()
    if kind in ("int", "boolean", "string", "double"):
        return content
    if kind == "dateTime":
        return xmlrpc.client.DateTime(expected_datetime(content))
    if kind == "base64":
        return xmlrpc.client.Binary(bytes(content))
    if kind == "struct":
        return {name: build(member) for name, member in content.items()}
    if kind == "array":
        return [build(element) for element in content]
    raise ValueError("unknown kind " + kind)


def describe(obj):
    """The description of a value as xmlrpc.client loaded it."""
    if isinstance(obj, bool):
        return {"boolean": obj}
    if isinstance(obj, int):
        return {"int": obj}
    if isinstance(obj, str):
        return {"string": obj}
    if isinstance(obj, float):
        return {"double": obj}
    if isinstance(obj, xmlrpc.client.DateTime):
        return {"dateTime": obj.value}
    if isinstance(obj, xmlrpc.client.Binary):
        return {"base64": list(obj.data)}
    if isinstance(obj, dict):
        return {"struct": {name: describe(member) for name, member in obj.items()}}
    if isinstance(obj, list):
        return {"array": [describe(element) for element in obj]}
    return {"unexpected": repr(obj)}


def canonical(value):
    """A described value with date-times as the text they stand for."""
    (kind, content), = value.items()
    if kind == "dateTime" and isinstance(content, dict):
        return {"dateTime": expected_datetime(content)}
    if kind == "struct":
        return {"struct": {name: canonical(member) for name, member in content.items()}}
    if kind == "array":
        return {"array": [canonical(element) for element in content]}
    return value


def main():
    request = json.load(sys.stdin)
    mismatches = []
    dumps = []
    for index, case in enumerate(request["cases"]):
        expected = canonical(case["value"])
        try:
            params, _ = xmlrpc.client.loads(case["xml"], use_builtin_types=False)
            got = describe(params[0]) if len(params) == 1 else {"params": len(params)}
        except Exception as error:  # reported, not raised: the test names the case
            got = {"error": repr(error)}
        if got != expected:
            mismatches.append({"index": index, "got": got, "expected": expected})
        dumps.append(xmlrpc.client.dumps((build(case["value"]),), methodresponse=True))
    json.dump({"mismatches": mismatches, "dumps": dumps}, sys.stdout)


if __name__ == "__main__":
    main()
