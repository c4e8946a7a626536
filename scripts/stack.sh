#!/usr/bin/env bash
# The reference site on the stack operators run: nginx, php-fpm and MariaDB,
# laid out in one folder and listening on free ports of 127.0.0.1.
#
#   bash scripts/stack.sh start FOLDER    lay out FOLDER and start all three
#   bash scripts/stack.sh stop FOLDER     stop everything started for FOLDER
#   bash scripts/stack.sh status FOLDER   say what runs
#
# FOLDER must be new, or one of the caller's that no one else can write
# (FOLDER=$(mktemp -d) is a good one). It gets:
#   www/tracking/  the protected folder, behind HTTP Basic authentication:
#                  actions.php, tracking-lib.php, config.php,
#                  tracking-secret.php, upgrade.php (only actions.php is
#                  served)
#   www/track/     the public folder: track.php and what it needs (only
#                  track.php is served)
#   db/            MariaDB's data, kept between starts
#   conf/ log/ run/ tmp/ state/   configuration, logs, sockets, temporary
#                  files, and the record of the processes started
#   stack.env      for scripts:
#     SITE_URL         what an operator enters in Settings, credentials
#                      included (http://operator:PASSWORD@127.0.0.1:PORT/tracking)
#     TRACK_URL        the full address of track.php
#     TRACKING_SECRET  the key that signs sales
#     SITE_USER SITE_PASSWORD WEB_PORT DB_PORT DB_SOCKET DB_NAME DB_USER DB_PASSWORD
#
# The servers never run as root: a root caller has them run as the user sudo
# was called by, or as the system user tallyfair-site. nginx answers only
# for Host 127.0.0.1 and localhost, and takes the client's address from
# X-Forwarded-For when the request comes from 127.0.0.1, as a site behind a
# load balancer does.
#
# Settings, from the environment:
#   STACK_SCRIPTS         folder to copy the site scripts and schema.sql from
#                         (default: server/ of this repository)
#   STACK_MEMORY_LIMIT    PHP's memory_limit for the site (default 128M)
#   STACK_FPM_WORKERS     php-fpm worker processes (default 16)
#   STACK_DB_POOL         InnoDB buffer pool (default 256M)
#   STACK_PUBLIC_SCRIPTS  the scripts the public folder serves (default
#                         track.php; the benchmark adds its probe.php)
#
# php-fpm keeps its access log in log/php-fpm-access.log with the peak
# memory of each request (the script's memory_get_peak_usage(true)), in KiB.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck disable=SC2034 # read by server-lib.sh
TF_NAME=stack
# shellcheck source=server-lib.sh
. "$ROOT/scripts/server-lib.sh"

usage() {
  echo "usage: $0 start|stop|status FOLDER" >&2
  exit 2
}

[ $# -eq 2 ] || usage
COMMAND=$1
case "$COMMAND" in start | stop | status) ;; *) usage ;; esac
[ -n "$2" ] || usage
if [ "$COMMAND" != start ] && [ ! -e "$2" ]; then
  echo "stack: $2 does not exist; nothing runs there" >&2
  exit 0
fi
mkdir -p -- "$(dirname -- "$2")"
tf_own_folder "$2"
FOLDER=$(cd -- "$2" && pwd -P)
STATE="$FOLDER/state"
RUN="$FOLDER/run"
PROCESSES=(nginx php-fpm mariadb)

record() { echo "$STATE/$1.pid"; }
# The executable each server runs.
program() {
  case "$1" in
    nginx) tf_tool nginx ;;
    php-fpm) tf_tool php-fpm php-fpm8.2 php-fpm8.3 php-fpm8.1 ;;
    mariadb) tf_tool mariadbd mysqld ;;
  esac
}
# What each server's command line (or the title its master process takes)
# holds for this folder.
own_args() {
  case "$1" in
    nginx) echo "-c $FOLDER/conf/nginx.conf" ;;
    php-fpm) echo "($FOLDER/conf/php-fpm.conf)" ;;
    mariadb) echo "--datadir=$FOLDER/db" ;;
  esac
}
recorded() { tf_recorded_pid "$(record "$1")" "$(program "$1" 2>/dev/null)" "$(own_args "$1")"; }

stop_all() {
  [ -d "$STATE" ] || return 0
  local name
  for name in "${PROCESSES[@]}"; do
    tf_stop_recorded "$name" "$(record "$name")" "$(program "$name" 2>/dev/null)" "$(own_args "$name")"
  done
}

# wait_port NAME PID PORT LOG
wait_port() {
  local name=$1 pid=$2 port=$3 log=$4
  for _ in $(seq 1 300); do
    tf_port_open "$port" && return 0
    [ -d "/proc/$pid" ] || break
    sleep 0.1
  done
  echo "stack: $name did not come up on port $port; the end of $log:" >&2
  tail -n 20 "$log" >&2 || true
  return 1
}

# started NAME PID EXE: records a server just started, or gives up on it.
started() {
  tf_record "$(record "$1")" "$2" "$3" || {
    echo "stack: $1 ended at once; see $FOLDER/log" >&2
    stop_all
    exit 1
  }
}

# A random word of hexadecimal digits, kept in FILE across starts.
kept_secret() {
  local file=$1 value
  if [ -f "$file" ] && [ ! -L "$file" ]; then
    value=$(cat -- "$file")
  else
    value=$(php -r 'echo bin2hex(random_bytes(16));')
    echo "$value" | tf_write "$file"
  fi
  echo "$value"
}

# The site's files, copied anew on every start (the secret is kept).
lay_out() {
  local scripts=$1 dir
  for dir in www www/tracking www/track conf; do
    tf_own_folder "$FOLDER/$dir"
    tf_share_folder "$FOLDER/$dir"
  done
  local protected="$FOLDER/www/tracking" public="$FOLDER/www/track" name
  for name in actions.php tracking-lib.php upgrade.php; do
    [ -f "$scripts/$name" ] && tf_copy "$scripts/$name" "$protected/$name"
  done
  tf_copy "$scripts/track.php" "$public/track.php"
  if [ -f "$scripts/tracking-lib.php" ]; then
    tf_copy "$scripts/tracking-lib.php" "$public/tracking-lib.php"
  else
    # Scripts from before the shared library: track.php takes its code from
    # actions.php beside it (nginx serves it not).
    tf_copy "$scripts/actions.php" "$public/actions.php"
  fi
  for name in "$protected"/* "$public"/*; do tf_share_file "$name"; done
}

# Makes the tracking secret on first start (upgrade.php --make-secret) and
# puts it in both folders; the key goes to TRACKING_KEY.
tracking_secret() {
  local protected="$FOLDER/www/tracking" public="$FOLDER/www/track"
  local file="$protected/tracking-secret.php" key=""
  TRACKING_KEY=""
  if ! grep -q -- '--make-secret' "$protected/upgrade.php" 2>/dev/null; then
    echo "stack: these site scripts make no tracking secret; sales go unsigned" >&2
    return 0
  fi
  if [ -L "$file" ] || { [ -e "$file" ] && [ "$(stat -c %u -- "$file")" != "$(id -u)" ]; }; then
    rm -f -- "$file"
  fi
  if [ ! -f "$file" ]; then
    key=$( (cd "$protected" && php upgrade.php --make-secret "$file") | sed -n 's/^TRACKING_SECRET=//p')
    [ -n "$key" ] || tf_die "upgrade.php --make-secret made no secret"
  else
    key=$(php -r '$s = include $argv[1]; echo is_array($s) ? ($s["secret"] ?? "") : "";' "$file")
    [ -n "$key" ] || tf_die "$file holds no secret; remove it to make a new one"
  fi
  tf_share_file "$file"
  tf_copy "$file" "$public/tracking-secret.php"
  tf_share_file "$public/tracking-secret.php"
  TRACKING_KEY=$key
}

start() {
  local scripts=${STACK_SCRIPTS:-$ROOT/server}
  local memory=${STACK_MEMORY_LIMIT:-128M}
  local workers=${STACK_FPM_WORKERS:-16}
  local pool=${STACK_DB_POOL:-256M}
  local public_scripts=${STACK_PUBLIC_SCRIPTS:-track.php}
  local name
  for name in $public_scripts; do
    [[ $name =~ ^[A-Za-z0-9_-]+\.php$ ]] || tf_die "STACK_PUBLIC_SCRIPTS: $name is not a script name"
  done
  local nginx fpm mariadbd client
  nginx=$(tf_tool nginx)
  fpm=$(tf_tool php-fpm php-fpm8.2 php-fpm8.3 php-fpm8.1)
  mariadbd=$(tf_tool mariadbd mysqld)
  client=$(tf_tool mariadb mysql)

  tf_pick_user
  tf_own_folder "$STATE"
  stop_all >/dev/null
  tf_share_folder "$FOLDER"
  local dir
  for dir in db run log tmp; do tf_server_folder "$FOLDER/$dir"; done
  lay_out "$scripts"
  # The database's starter runs as the server user, who may not be able to
  # read this repository: it runs from a copy in the folder.
  tf_copy "$ROOT/scripts/mariadb.sh" "$FOLDER/conf/mariadb.sh"
  tf_share_file "$FOLDER/conf/mariadb.sh"
  tf_check_reachable "$FOLDER/www/track/track.php"
  tf_check_reachable "$FOLDER/conf/mariadb.sh"

  # ---- MariaDB -------------------------------------------------------------
  local db_port db_socket="$RUN/mariadb.sock" fresh=0
  [ -d "$FOLDER/db/mysql" ] || fresh=1
  tf_as_server bash "$FOLDER/conf/mariadb.sh" --install "$FOLDER/db" "$RUN" >"$STATE/mariadb.out" 2>&1 || {
    cat "$STATE/mariadb.out" >&2
    stop_all
    exit 1
  }
  db_port=$(tf_free_port)
  tf_spawn bash "$FOLDER/conf/mariadb.sh" "$FOLDER/db" "$RUN" "$db_port" \
    --innodb-buffer-pool-size="$pool" --max-connections=300 --max-allowed-packet=64M \
    >>"$STATE/mariadb.out" 2>&1 &
  local pid=$!
  if ! wait_port mariadb "$pid" "$db_port" "$RUN/mariadb.log"; then
    kill "$pid" 2>/dev/null || true
    cat "$STATE/mariadb.out" >&2
    stop_all
    exit 1
  fi
  started mariadb "$pid" "$mariadbd"

  local db_name=tallyfair db_user=tf_site db_password
  db_password=$(kept_secret "$FOLDER/conf/db-password")
  if [ $fresh -eq 1 ]; then
    "$client" --no-defaults --socket="$db_socket" -u "$(id -un)" <<SQL
CREATE DATABASE $db_name;
CREATE USER '$db_user'@'localhost' IDENTIFIED BY '$db_password';
CREATE USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$db_password';
GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE ON $db_name.* TO '$db_user'@'localhost';
GRANT SELECT, INSERT, UPDATE, DELETE, EXECUTE ON $db_name.* TO '$db_user'@'127.0.0.1';
SQL
    "$client" --no-defaults --socket="$db_socket" -u "$(id -un)" "$db_name" <"$scripts/schema.sql"
  fi

  # The form the control panel writes; the database by its socket, as a
  # site on the same machine reaches it. The same file in both folders.
  local folder
  for folder in tracking track; do
    printf '<?php\r\n  $hostname="%s";\r\n  $database="%s";\r\n  $username="%s";\r\n  $password="%s";\r\n?>\r\n' \
      "$db_socket" "$db_name" "$db_user" "$db_password" | tf_write "$FOLDER/www/$folder/config.php"
    tf_share_file "$FOLDER/www/$folder/config.php"
  done
  tracking_secret

  # ---- php-fpm ---------------------------------------------------------------
  tf_write "$FOLDER/conf/php-fpm.conf" <<CONF
[global]
pid = $RUN/php-fpm.pid
error_log = $FOLDER/log/php-fpm.log
daemonize = no

[site]
listen = $RUN/php-fpm.sock
listen.mode = 0600
listen.backlog = 511
pm = static
pm.max_children = $workers
security.limit_extensions = .php
access.log = $FOLDER/log/php-fpm-access.log
access.format = "%t \"%m %r\" %s %{mili}d ms %{kilo}M KiB"
php_admin_value[memory_limit] = $memory
php_admin_value[error_log] = $FOLDER/log/php-errors.log
php_admin_flag[log_errors] = on
php_admin_flag[display_errors] = off
CONF
  tf_share_file "$FOLDER/conf/php-fpm.conf"
  tf_spawn "$fpm" --nodaemonize --fpm-config "$FOLDER/conf/php-fpm.conf" >"$STATE/php-fpm.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do
    [ -S "$RUN/php-fpm.sock" ] && break
    [ -d "/proc/$pid" ] || break
    sleep 0.1
  done
  if [ ! -S "$RUN/php-fpm.sock" ]; then
    echo "stack: php-fpm did not start:" >&2
    tail -n 20 "$STATE/php-fpm.out" "$FOLDER/log/php-fpm.log" >&2 || true
    kill "$pid" 2>/dev/null || true
    stop_all
    exit 1
  fi
  started php-fpm "$pid" "$fpm"

  # ---- nginx ------------------------------------------------------------------
  local web_port site_user=operator site_password
  web_port=$(tf_free_port)
  site_password=$(kept_secret "$FOLDER/conf/site-password")
  printf '%s:%s\n' "$site_user" "$(openssl passwd -6 "$site_password")" | tf_write "$FOLDER/conf/htpasswd"
  tf_share_file "$FOLDER/conf/htpasswd"
  local fastcgi="include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
      fastcgi_pass unix:$RUN/php-fpm.sock;"
  local public_locations="" script
  for script in $public_scripts; do
    public_locations+="
    location = /track/$script {
      $fastcgi
    }"
  done
  tf_write "$FOLDER/conf/nginx.conf" <<CONF
worker_processes auto;
pid $RUN/nginx.pid;
error_log $FOLDER/log/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $FOLDER/tmp/body;
  fastcgi_temp_path $FOLDER/tmp/fastcgi;
  proxy_temp_path $FOLDER/tmp/proxy;
  uwsgi_temp_path $FOLDER/tmp/uwsgi;
  scgi_temp_path $FOLDER/tmp/scgi;
  # A selection of every sale of a big list is several megabytes of ids.
  client_max_body_size 64m;
  # The load balancer in front: the client's address is the last one it
  # adds to X-Forwarded-For; only 127.0.0.1 is trusted to say so.
  set_real_ip_from 127.0.0.1;
  real_ip_header X-Forwarded-For;

  # Any other Host (a name rebound to this address, for one) is dropped.
  server {
    listen 127.0.0.1:$web_port default_server;
    server_name _;
    return 444;
  }
  server {
    listen 127.0.0.1:$web_port;
    server_name 127.0.0.1 localhost;
    root $FOLDER/www;
    # Only the scripts named below are served; everything else, config.php
    # and the secret included, is not found.
    location / { return 404; }
    location /tracking/ {
      auth_basic "Tallyfair";
      auth_basic_user_file $FOLDER/conf/htpasswd;
      location = /tracking/actions.php {
        $fastcgi
        fastcgi_param TALLYFAIR_PROTECTED 1;
        fastcgi_read_timeout 300s;
      }
      return 404;
    }
    location /track/ {$public_locations
      return 404;
    }
  }
}
CONF
  tf_share_file "$FOLDER/conf/nginx.conf"
  tf_spawn "$nginx" -p "$FOLDER" -e "$FOLDER/log/nginx-error.log" -c "$FOLDER/conf/nginx.conf" \
    -g 'daemon off;' >"$STATE/nginx.out" 2>&1 &
  pid=$!
  if ! wait_port nginx "$pid" "$web_port" "$FOLDER/log/nginx-error.log"; then
    kill "$pid" 2>/dev/null || true
    stop_all
    exit 1
  fi
  started nginx "$pid" "$nginx"

  tf_write "$FOLDER/stack.env" <<ENV
SITE_URL=http://$site_user:$site_password@127.0.0.1:$web_port/tracking
TRACK_URL=http://127.0.0.1:$web_port/track/track.php
TRACKING_SECRET=$TRACKING_KEY
SITE_USER=$site_user
SITE_PASSWORD=$site_password
WEB_PORT=$web_port
DB_PORT=$db_port
DB_SOCKET=$db_socket
DB_NAME=$db_name
DB_USER=$db_user
DB_PASSWORD=$db_password
ENV
  echo "stack: site URL for Settings: http://$site_user:$site_password@127.0.0.1:$web_port/tracking"
  echo "stack: counting at http://127.0.0.1:$web_port/track/track.php (all of it in $FOLDER/stack.env)"
  echo "stack: servers run as $TF_RUN_USER; MariaDB on 127.0.0.1:$db_port and $db_socket (as the owner: $client --socket=$db_socket -u $(id -un))"
  echo "stack: stop with: bash scripts/stack.sh stop $FOLDER"
}

case "$COMMAND" in
  start) start ;;
  stop) stop_all ;;
  status)
    for name in "${PROCESSES[@]}"; do
      pid=$(recorded "$name")
      if [ -n "$pid" ]; then
        echo "$name: running ($pid)"
      else
        echo "$name: stopped"
      fi
    done
    ;;
esac
