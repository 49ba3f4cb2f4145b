# A process supervisor's processes and their states, then the end of one
# process's log: the twin of processes.cpp.
#
#   processes.py URL NAME
import sys
import xmlrpc.client


def main():
    server = xmlrpc.client.ServerProxy(sys.argv[1])
    try:
        for process in server.supervisor.getAllProcessInfo():
            print(process["name"], process["statename"])
        print(server.supervisor.readProcessStdoutLog(sys.argv[2], -200, 0), end="")
    except (OSError, xmlrpc.client.Error) as error:
        print("error:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
