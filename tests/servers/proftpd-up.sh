#!/bin/bash
# Starts proftpd for the tests: plain FTP, explicit FTPS with TLS required, implicit FTPS (TLS from
# the first byte), a second explicit FTPS server with a certificate of another key, SFTP, a second SFTP
# server that stores 64 KiB per file at most, and a second FTP server that offers machine listings
# (MLSD) in its features but refuses them, each on a free port, with virtual users, in a fresh
# temporary folder. STATE_DIR/servers.env tells the tests where it all is;
# proftpd-down.sh STATE_DIR stops the server and removes the folder again.
set -euo pipefail
STATE=$(realpath -m "${1:?usage: proftpd-up.sh STATE_DIR}")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$STATE"

# A server left over from an interrupted run of this build tree goes first.
bash "$HERE/proftpd-down.sh" "$STATE"

for tool in proftpd openssl ssh-keygen python3 ss; do
    command -v "$tool" >/dev/null || { echo "error: $tool is not installed (see scripts/packages.txt)" >&2; exit 1; }
done
[ -e /usr/lib/proftpd/mod_sftp.so ] && [ -e /usr/lib/proftpd/mod_tls.so ] ||
    { echo "error: proftpd-mod-crypto (mod_tls, mod_sftp) is not installed" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "error: the test servers need root (virtual users run as uid 1999)" >&2; exit 1; }

# TMPDIR may name a RAM folder (the benchmarks keep the served files there).
D=$(mktemp -d "${TMPDIR:-/tmp}/zorviftp-servers.XXXXXX")
PID=
# Whatever goes wrong from here on, nothing of this attempt stays behind.
give_up() {
    [ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null && wait "$PID" 2>/dev/null
    rm -rf "$D" "$STATE/servers.env" "$STATE/servers.env.tmp"
}
trap give_up EXIT
chmod 755 "$D"
mkdir -p "$D/root" "$D/home/carol" "$D/log" "$D/clienthome"
cd "$D"

# Seven listening ports and, after one spare, a block of 64 passive ports.
BASE=$(python3 "$HERE/free-port-block.py" 72)
FTP_PORT=$BASE FTPS_PORT=$((BASE + 1)) SFTP_PORT=$((BASE + 2)) CAPPED_SFTP_PORT=$((BASE + 3))
NO_MLSD_FTP_PORT=$((BASE + 4)) IMPLICIT_FTPS_PORT=$((BASE + 5)) OTHER_KEY_FTPS_PORT=$((BASE + 6))
PASV_LOW=$((BASE + 8))
PASV_HIGH=$((PASV_LOW + 63))

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout tls-key.pem -out tls-cert.pem \
    -days 30 -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1" 2>/dev/null
# The same names on another key: the tests pin the first key for this server to play a changed certificate.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other-tls-key.pem \
    -out other-tls-cert.pem -days 30 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1" 2>/dev/null
ssh-keygen -q -t ecdsa -b 256 -N '' -f sftp_ecdsa
ssh-keygen -q -t ed25519 -N '' -f sftp_ed25519
# A key the server never offers: the tests write it into known_hosts to play a changed host key.
ssh-keygen -q -t ecdsa -b 256 -N '' -f other_ecdsa

# Virtual users (name:crypt-hash:uid:gid:gecos:home:shell). alice, bob and dave are locked into root/;
# carol is not (her login folder is a folder below the file-system root).
: > ftpd.passwd
add_user() { echo "$1:$(openssl passwd -6 "$2"):1999:$3::$4:/bin/false" >> ftpd.passwd; }
add_user alice 'secret1' 1999 "$D/root"
add_user bob 'p@ss:w/rd' 1999 "$D/root"
add_user 'dave@example.com' 'a@b:c/d%20 e#?' 1999 "$D/root"
add_user carol 'free1' 2000 "$D/home/carol"
printf 'ftpusers:x:1999:alice,bob\nfree:x:2000:carol\n' > ftpd.group
chmod 600 ftpd.passwd ftpd.group
chown -R 1999:1999 root
chown -R 1999:2000 home/carol

cat > proftpd.conf <<CONF
ServerName       "zorviftp-test"
ServerType       standalone
Port             $FTP_PORT
DefaultAddress   127.0.0.1 ::1
SocketBindTight  on
UseIPv6          on
User             nobody
Group            nogroup
Umask            022
MaxInstances     100
PidFile          $D/proftpd.pidfile
ScoreboardFile   $D/proftpd.scoreboard
DelayTable       $D/proftpd.delay
WtmpLog          off
UseReverseDNS    off
TimesGMT         on
SystemLog        $D/log/system.log
TransferLog      $D/log/xfer.log
# Every command with the pid of the server process that served it: the tests see from it which
# commands one login served (each FTP virtual host below names the log again).
LogFormat        commands "%P %m %J"
ExtendedLog      $D/log/commands.log ALL commands
ModulePath       /usr/lib/proftpd
LoadModule       mod_tls.c
LoadModule       mod_sftp.c
<Global>
  PassivePorts          $PASV_LOW $PASV_HIGH
  AuthOrder             mod_auth_file.c
  AuthUserFile          $D/ftpd.passwd
  AuthGroupFile         $D/ftpd.group
  RequireValidShell     off
  DefaultRoot           ~ !free
  AllowOverwrite        on
  AllowStoreRestart     on
  AllowRetrieveRestart  on
  DelayEngine           off
  # A server that cuts an upload off in the middle: FTP in folders named "capped" (mod_sftp ignores
  # this and per-user limits, so SFTP has a server of its own for it below).
  <Directory $D/root/*/capped>
    MaxStoreFileSize    64 Kb
  </Directory>
  # Folders that take uploads only under their own names: "no-temporary" refuses the hidden
  # temporary names of uploads, "no-rename" refuses every rename.
  <Directory $D/root/*/no-temporary>
    PathDenyFilter      "\\.zorviftp-part-"
  </Directory>
  <Directory $D/root/*/no-rename>
    <Limit RNFR RNTO>
      DenyAll
    </Limit>
  </Directory>
  # Folders where a transfer cannot continue a partial file: "no-append" refuses APPE, "no-rest"
  # refuses a download that starts after the first byte.
  <Directory $D/root/*/no-append>
    <Limit APPE>
      DenyAll
    </Limit>
  </Directory>
  <Directory $D/root/*/no-rest>
    AllowRetrieveRestart off
  </Directory>
</Global>
<VirtualHost 127.0.0.1 ::1>
  Port                     $FTPS_PORT
  TLSEngine                on
  TLSRequired              on
  TLSProtocol              TLSv1.2 TLSv1.3
  TLSECCertificateFile     $D/tls-cert.pem
  TLSECCertificateKeyFile  $D/tls-key.pem
  TLSVerifyClient          off
  TLSLog                   $D/log/tls.log
  ExtendedLog              $D/log/commands.log ALL commands
</VirtualHost>
<VirtualHost 127.0.0.1 ::1>
  Port                     $IMPLICIT_FTPS_PORT
  TLSEngine                on
  TLSRequired              on
  TLSOptions               UseImplicitSSL
  TLSProtocol              TLSv1.2 TLSv1.3
  TLSECCertificateFile     $D/tls-cert.pem
  TLSECCertificateKeyFile  $D/tls-key.pem
  TLSVerifyClient          off
  TLSLog                   $D/log/tls-implicit.log
  ExtendedLog              $D/log/commands.log ALL commands
</VirtualHost>
<VirtualHost 127.0.0.1 ::1>
  Port                     $OTHER_KEY_FTPS_PORT
  TLSEngine                on
  TLSRequired              on
  TLSProtocol              TLSv1.2 TLSv1.3
  TLSECCertificateFile     $D/other-tls-cert.pem
  TLSECCertificateKeyFile  $D/other-tls-key.pem
  TLSVerifyClient          off
  TLSLog                   $D/log/tls-other-key.log
  ExtendedLog              $D/log/commands.log ALL commands
</VirtualHost>
<VirtualHost 127.0.0.1 ::1>
  Port             $SFTP_PORT
  SFTPEngine       on
  SFTPHostKey      $D/sftp_ecdsa
  SFTPHostKey      $D/sftp_ed25519
  SFTPAuthMethods  password
  SFTPCompression  off
  SFTPLog          $D/log/sftp.log
</VirtualHost>
<VirtualHost 127.0.0.1 ::1>
  Port             $CAPPED_SFTP_PORT
  SFTPEngine       on
  SFTPHostKey      $D/sftp_ecdsa
  SFTPHostKey      $D/sftp_ed25519
  SFTPAuthMethods  password
  SFTPCompression  off
  SFTPLog          $D/log/sftp-capped.log
  MaxStoreFileSize 64 Kb
</VirtualHost>
<VirtualHost 127.0.0.1 ::1>
  Port             $NO_MLSD_FTP_PORT
  <Limit MLSD>
    DenyAll
  </Limit>
</VirtualHost>
CONF
proftpd -t -c "$D/proftpd.conf" >/dev/null 2>&1 || { proftpd -t -c "$D/proftpd.conf"; exit 1; }

# setsid: the server must outlive this script (ctest runs the tests after it) without keeping its pipes.
setsid proftpd -n -c "$D/proftpd.conf" </dev/null >"$D/log/stdout.log" 2>&1 &
PID=$!

cat > "$STATE/servers.env.tmp" <<ENV
SERVER_DIR=$D
PID=$PID
HOST=127.0.0.1
FTP_PORT=$FTP_PORT
FTPS_PORT=$FTPS_PORT
SFTP_PORT=$SFTP_PORT
CAPPED_SFTP_PORT=$CAPPED_SFTP_PORT
NO_MLSD_FTP_PORT=$NO_MLSD_FTP_PORT
IMPLICIT_FTPS_PORT=$IMPLICIT_FTPS_PORT
OTHER_KEY_FTPS_PORT=$OTHER_KEY_FTPS_PORT
CA_FILE=$D/tls-cert.pem
OTHER_CA_FILE=$D/other-tls-cert.pem
FTPS_PUBLIC_KEY_SHA256=$(openssl x509 -in tls-cert.pem -pubkey -noout | openssl pkey -pubin -outform der |
    openssl dgst -sha256 -binary | base64)
FTPS_CERTIFICATE_SHA256=$(openssl x509 -in tls-cert.pem -noout -fingerprint -sha256 | cut -d= -f2)
ROOT_DIR=$D/root
CAROL_HOME=$D/home/carol
CLIENT_HOME=$D/clienthome
COMMAND_LOG=$D/log/commands.log
SFTP_ECDSA_FINGERPRINT=$(ssh-keygen -l -E sha256 -f sftp_ecdsa.pub | awk '{print $2}')
SFTP_ECDSA_KEY=$(awk '{print $2}' sftp_ecdsa.pub)
SFTP_ED25519_FINGERPRINT=$(ssh-keygen -l -E sha256 -f sftp_ed25519.pub | awk '{print $2}')
SFTP_ED25519_KEY=$(awk '{print $2}' sftp_ed25519.pub)
OTHER_ECDSA_KEY=$(awk '{print $2}' other_ecdsa.pub)
ENV
mv "$STATE/servers.env.tmp" "$STATE/servers.env"

for _ in $(seq 1 100); do
    listening=$(ss -Hltn | grep -cE "127\.0\.0\.1:($FTP_PORT|$FTPS_PORT|$SFTP_PORT|$CAPPED_SFTP_PORT|$NO_MLSD_FTP_PORT|$IMPLICIT_FTPS_PORT|$OTHER_KEY_FTPS_PORT) " || true)
    if [ "$listening" = 7 ]; then
        trap - EXIT
        echo "proftpd $PID: ftp $FTP_PORT and $NO_MLSD_FTP_PORT, ftps $FTPS_PORT and $OTHER_KEY_FTPS_PORT," \
            "implicit ftps $IMPLICIT_FTPS_PORT, sftp $SFTP_PORT and $CAPPED_SFTP_PORT in $D"
        exit 0
    fi
    kill -0 "$PID" 2>/dev/null || { cat "$D/log/stdout.log" >&2; exit 1; }
    sleep 0.05
done
echo "error: proftpd did not listen in time" >&2
cat "$D/log/stdout.log" >&2
exit 1
