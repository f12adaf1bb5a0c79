"""Creates a case's files in a directory of its own."""
import os


def lay_out(case, where):
    os.makedirs(where)
    for path, data in case.files.items():
        full = os.path.join(where, path)
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    return where
