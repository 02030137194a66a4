package com.quivra.player;

import android.app.Activity;

/**
 * The host's player class (the setting "sdk.androidPlayerClass"): the game reads the
 * activity it calls from this static field once, when its bridge starts.
 */
public final class QuivraPlayer {
  private QuivraPlayer() {}

  public static Activity currentActivity;
}
