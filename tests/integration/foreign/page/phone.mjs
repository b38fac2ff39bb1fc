// A foreign SIP phone in the browser: sip.js over WebSocket, WebRTC audio from Chromium. It speaks a sine
// tone into every call and reports how much of what it hears is the tone it listens for.
//
// The runner drives it through `window.phone.run(command)` and receives every event through
// `window.merovoxReport(event)`. The SIP identity and password arrive with the "register" command only.
import {
  Inviter,
  Registerer,
  RegistererState,
  SessionState,
  UserAgent,
  Web,
  version,
} from '/sip.js/index.js';
import { audio, meterTrack, toneStream } from './audio.mjs';

const params = new URLSearchParams(location.search);
const speakHz = Number(params.get('tone'));
const listenHz = Number(params.get('listen'));
const report = (event) => window.merovoxReport(event);

let userAgent;
let registerer;
let session;
let endedLocally = false;

const speakToCall = () => Promise.resolve(toneStream(speakHz));

function userPart(uri) {
  return uri?.user ?? '';
}

function followSession(current, direction) {
  session = current;
  endedLocally = false;
  // Each call meters its own audio: a transferred call ends after the call that replaces it has started.
  let stopOwnMeter = () => {};
  current.delegate = {
    onInfo(info) {
      const { request } = info;
      report({ event: 'info', contentType: request.getHeader('Content-Type'), body: request.body });
      info.accept();
    },
    // A transfer asked of the phone is carried out: sip.js calls the target, with the Replaces header of an
    // attended transfer, and tells the referrer how that call goes.
    onRefer(referral) {
      report({ event: 'refer', referTo: referral.referTo.uri.toString() });
      referral.accept().then(() => {
        const inviter = referral.makeInviter({
          sessionDescriptionHandlerOptions: { constraints: { audio: true, video: false } },
        });
        followSession(inviter, 'outgoing');
        return inviter.invite();
      }).catch((error) => report({ event: 'error', message: `transfer: ${error}` }));
    },
  };
  current.stateChange.addListener((state) => {
    if (state === SessionState.Established) {
      report({ event: 'established', direction });
      const receiver = current.sessionDescriptionHandler.peerConnection.getReceivers()
        .find((candidate) => candidate.track.kind === 'audio');
      stopOwnMeter = meterTrack(receiver.track, listenHz, (level) => report({ event: 'level', ...level }));
    } else if (state === SessionState.Terminated) {
      stopOwnMeter();
      const by = endedLocally ? 'local' : 'remote';
      // Only an incoming call can be canceled by the other side.
      const canceled = direction === 'incoming' && Boolean(current.isCanceled);
      report({ event: 'ended', direction, by, canceled });
      if (session === current) session = undefined;
    }
  });
}

function onInvite(invitation) {
  if (session) {
    invitation.reject({ statusCode: 486 });
    return;
  }
  followSession(invitation, 'incoming');
  const from = invitation.remoteIdentity;
  report({ event: 'incoming', from: userPart(from.uri), displayName: from.displayName ?? '' });
}

const commands = {
  async register({ server, user, realm, password, displayName }) {
    await audio.resume();
    userAgent = new UserAgent({
      uri: UserAgent.makeURI(`sip:${user}@${realm}`),
      transportOptions: { server },
      authorizationUsername: user,
      authorizationPassword: password,
      displayName,
      userAgentString: `sip.js/${version} (Chromium)`,
      logLevel: 'error',
      sessionDescriptionHandlerFactory: Web.defaultSessionDescriptionHandlerFactory(speakToCall),
      sessionDescriptionHandlerFactoryOptions: {
        peerConnectionConfiguration: { iceServers: [] },
        iceGatheringTimeout: 1000,
      },
      delegate: { onInvite },
    });
    await userAgent.start();
    registerer = new Registerer(userAgent, { expires: 300 });
    registerer.stateChange.addListener((state) => {
      if (state === RegistererState.Registered) report({ event: 'registered' });
      if (state === RegistererState.Unregistered) report({ event: 'unregistered' });
    });
    await registerer.register({
      requestDelegate: {
        onReject: (response) => report({ event: 'registrationFailed', code: response.message.statusCode }),
      },
    });
  },

  async call({ target }) {
    const uri = UserAgent.makeURI(`sip:${target}@${userAgent.configuration.uri.host}`);
    if (!uri) throw new Error(`cannot call ${target}`);
    const inviter = new Inviter(userAgent, uri, {
      sessionDescriptionHandlerOptions: { constraints: { audio: true, video: false } },
    });
    followSession(inviter, 'outgoing');
    await inviter.invite({
      requestDelegate: {
        onProgress: (response) => report({ event: 'progress', code: response.message.statusCode }),
        onReject: (response) => report({ event: 'rejected', code: response.message.statusCode }),
      },
    });
  },

  async answer() {
    await session.accept({
      sessionDescriptionHandlerOptions: { constraints: { audio: true, video: false } },
    });
  },

  async decline({ code = 486 }) {
    endedLocally = true;
    await session.reject({ statusCode: code });
  },

  async hangup() {
    endedLocally = true;
    if (session.state === SessionState.Established) await session.bye();
    else if (session instanceof Inviter) await session.cancel();
    else await session.reject();
  },

  // Holds or resumes the call with a re-INVITE. A held call neither sends nor plays sound.
  async hold({ on }) {
    const current = session;
    current.sessionDescriptionHandlerOptionsReInvite = {
      ...current.sessionDescriptionHandlerOptionsReInvite,
      hold: on,
    };
    await current.invite({
      requestDelegate: {
        onAccept: () => {
          for (const sender of current.sessionDescriptionHandler.peerConnection.getSenders()) {
            if (sender.track) sender.track.enabled = !on;
          }
          report({ event: 'holdAccepted', on });
        },
        onReject: (response) => report({ event: 'holdRejected', code: response.message.statusCode }),
      },
    });
  },

  // Ends the call in progress, if any, and returns once it has ended.
  async reset() {
    const current = session;
    if (!current) return;
    const ended = new Promise((resolve) => {
      current.stateChange.addListener((state) => state === SessionState.Terminated && resolve());
    });
    await commands.hangup();
    await ended;
  },

  async unregister() {
    await registerer?.unregister();
    await userAgent?.stop();
  },
};

window.phone = {
  async run({ cmd, ...args }) {
    const command = commands[cmd];
    if (!command) throw new Error(`unknown command ${cmd}`);
    if (['answer', 'decline', 'hangup', 'hold'].includes(cmd) && !session) throw new Error('no call');
    await command(args);
  },
};
report({ event: 'ready' });
