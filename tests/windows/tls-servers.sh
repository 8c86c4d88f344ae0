#!/usr/bin/env bash
# Two HTTPS servers on 127.0.0.1 for the Windows update tests, started and stopped as a CTest fixture:
#   trusted      a certificate for 127.0.0.1 issued by a test authority made here (the tests add the
#                authority to the Wine prefix's trusted roots)
#   self-signed  a self-signed certificate for 127.0.0.1, which no store trusts
# Wine's WinINet matches the host against the certificate's DNS names only, so the address is
# given as a DNS name beside the IP address. Both serve the files of <folder>/site, each file a whole
# HTTP response (openssl s_server -HTTP). <folder>/servers.txt names the two ports and the
# authority's certificate.
#
#   tls-servers.sh start <folder>  |  tls-servers.sh stop <folder>
set -euo pipefail
command=$1
folder=$(realpath -m "$2")

stop() {
    local pid_file
    for pid_file in "$folder"/*.pid; do
        [ -f "$pid_file" ] || continue
        kill "$(cat "$pid_file")" 2> /dev/null || true
        rm -f "$pid_file"
    done
}

if [ "$command" = stop ]; then
    stop
    exit 0
fi

stop
rm -rf "$folder"
mkdir -p "$folder/site/downloads"
cd "$folder"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=KORVANE ZARN test authority" \
    -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2> /dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout trusted.key -out trusted.csr 2> /dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > trusted.ext
openssl x509 -req -in trusted.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile trusted.ext \
    -out trusted.pem 2> /dev/null
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1" \
    -keyout self-signed.key -out self-signed.pem 2> /dev/null

# A port for each server: a random one in the dynamic range, tried again when it is taken.
serve() {
    local name=$1 attempt port
    for attempt in $(seq 1 20); do
        port=$(( 49152 + RANDOM % 16000 ))
        setsid openssl s_server -quiet -accept "127.0.0.1:$port" -cert "$folder/$name.pem" -key "$folder/$name.key" \
            -HTTP < /dev/null > "$folder/$name.log" 2>&1 &
        echo $! > "$folder/$name.pid"
        sleep 0.3
        if kill -0 "$(cat "$folder/$name.pid")" 2> /dev/null; then
            echo "$name $port"
            return 0
        fi
    done
    echo "no port for the $name server" >&2
    return 1
}

# s_server -HTTP serves paths relative to its working folder.
cd site
{
    serve trusted
    serve self-signed
    echo "authority Z:$folder/ca.pem"
} > ../servers.txt.new
mv ../servers.txt.new ../servers.txt
cat ../servers.txt
